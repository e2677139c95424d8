// Checks the cross-built ICU and SQLite: versions, the options the program relies on, and
// the Slovenian collation's order of č, š and ž.
#include <sqlite3.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

int main()
{
    int faults = 0;
    auto expect = [&](bool ok, const char* what) {
        std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
        faults += !ok;
    };
    expect(std::strcmp(sqlite3_libversion(), "3.40.1") == 0, "SQLite 3.40.1");
    for (const char* option : { "ENABLE_FTS5", "ENABLE_COLUMN_METADATA", "ENABLE_UNLOCK_NOTIFY", "THREADSAFE=1" })
        expect(sqlite3_compileoption_used(option), option);
    sqlite3* db = nullptr;
    expect(sqlite3_open(":memory:", &db) == SQLITE_OK
               && sqlite3_exec(db, "create virtual table t using fts5(x)", nullptr, nullptr, nullptr) == SQLITE_OK,
           "an FTS5 table in memory");
    sqlite3_close(db);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> sl(icu::Collator::createInstance(icu::Locale("sl"), status));
    expect(U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING, "ICU's Slovenian collation from its data");
    const char* const ordered[] = { "cesta", "čebela", "sova", "šola", "zima", "žaba" };
    bool inOrder = U_SUCCESS(status);
    for (std::size_t i = 1; inOrder && i < std::size(ordered); ++i) {
        const auto before = icu::UnicodeString::fromUTF8(ordered[i - 1]);
        inOrder = sl->compare(before, icu::UnicodeString::fromUTF8(ordered[i]), status) == UCOL_LESS;
    }
    expect(inOrder, "c < č < s < š < z < ž");
    return faults == 0 ? 0 : 1;
}
