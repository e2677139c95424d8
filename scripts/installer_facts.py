#!/usr/bin/python3
"""Checks what the Windows installer left in a Wine prefix, for scripts/check-installer.sh.

  installer_facts.py shortcut LNK TARGET START_FOLDER
      the shortcut starts TARGET (a Windows path) in START_FOLDER, with TARGET's icon
  installer_facts.py entry USER_REG INSTALL_FOLDER VERSION PUBLISHER
      "Apps and features" lists the program, installed in INSTALL_FOLDER
  installer_facts.py no-entry USER_REG
      the uninstall entry is gone
  installer_facts.py manifest EXE
      the program carries an application manifest (resource 1 of type RT_MANIFEST) that
      runs it as the user who starts it, names Windows 10 and 11 as supported and opts in
      to long paths
  installer_facts.py loaded LOG FOLDER FILE...
      by Wine's +loaddll LOG, the program loaded each FILE (relative to the Windows path
      FOLDER) and no DLL of its own from anywhere else

Each prints nothing and exits 0 when the fact holds, else prints one line and exits 1.
"""

import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Kavrin"


def fail(message):
    print(message)
    sys.exit(1)


def read_shortcut(path):
    """The item list and the string data of a shell link (.lnk) file."""
    data = open(path, "rb").read()
    if len(data) < 76 or data[:4] != b"\x4c\x00\x00\x00":
        fail(f"{path} is not a shortcut")
    flags = struct.unpack_from("<I", data, 20)[0]
    pos = 76
    items = []
    if flags & 0x01:  # the target as a list of shell items
        (size,) = struct.unpack_from("<H", data, pos)
        end = pos + 2 + size
        pos += 2
        while pos < end:
            (item_size,) = struct.unpack_from("<H", data, pos)
            if item_size == 0:
                break
            items.append(data[pos + 2 : pos + item_size])
            pos += item_size
        pos = end
    if flags & 0x02:  # the link information, an ANSI copy of the target
        pos += struct.unpack_from("<I", data, pos)[0]
    if not flags & 0x80:
        fail(f"{path} holds its texts in an ANSI code page, not in Unicode")
    strings = {}
    for flag, name in ((0x04, "name"), (0x08, "relative"), (0x10, "start"), (0x20, "arguments"), (0x40, "icon")):
        if flags & flag:
            (count,) = struct.unpack_from("<H", data, pos)
            # Wine counts the terminating null in, which the format leaves out.
            strings[name] = data[pos + 2 : pos + 2 + count * 2].decode("utf-16-le").rstrip("\0")
            pos += 2 + count * 2
    return items, strings


def check_shortcut(path, target, start_folder):
    items, strings = read_shortcut(path)
    if strings.get("start", "").lower() != start_folder.lower():
        fail(f"{path} starts in {strings.get('start')!r}, not in {start_folder!r}")
    if strings.get("icon", "").lower() != target.lower():
        fail(f"{path} shows the icon of {strings.get('icon')!r}, not of {target!r}")
    # The items after the computer are the drive and one item per folder and file; each
    # holds its name in UTF-16, which the ANSI link information cannot.
    drive, *names = target.split("\\")
    if len(items) != len(names) + 2 or drive.encode("ascii") not in items[1]:
        fail(f"{path} does not point at {target!r}")
    for item, name in zip(items[2:], names):
        if name.encode("utf-16-le") not in item:
            fail(f"{path} does not point at {target!r}: no {name!r} in its path")


def registry_values(user_reg, key):
    """The values of one key in Wine's user.reg, or None when the key is absent."""
    text = open(user_reg, encoding="utf-8").read()
    header = key.replace("\\", "\\\\")  # user.reg doubles the backslashes in key names
    match = re.search(r"^\[" + re.escape(header) + r"\][^\n]*\n(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    if not match:
        return None
    values = {}
    for name, value in re.findall(r'^"((?:[^"\\]|\\.)*)"=(.*)$', match.group(1), re.M):
        if value.startswith("dword:"):
            values[name] = int(value[6:], 16)
        else:
            values[name] = unescape(value[1:-1], r"x([0-9a-fA-F]{1,4})")
    return values


def unescape(text, code):
    """Undoes Wine's escapes: a backslash before a backslash or a quote, and before a
    character's hex code as the regular expression code (one group) gives it."""

    def one(match):
        return chr(int(match.group(1), 16)) if match.group(1) else match.group(2)

    return re.sub(r"\\(?:" + code + r"|(.))", one, text)


def check_entry(user_reg, folder, version, publisher):
    values = registry_values(user_reg, UNINSTALL_KEY)
    if values is None:
        fail(f"no uninstall entry HKCU\\{UNINSTALL_KEY}")
    uninstaller = folder + "\\Uninstall.exe"
    expected = {
        "DisplayName": "Kavrin",
        "DisplayVersion": version,
        "Publisher": publisher,
        "DisplayIcon": folder + "\\Kavrin.exe",
        "InstallLocation": folder,
        "UninstallString": f'"{uninstaller}"',
        "QuietUninstallString": f'"{uninstaller}" /S',
        "NoModify": 1,
        "NoRepair": 1,
    }
    for name, value in expected.items():
        if values.get(name) != value:
            fail(f"uninstall entry {name} is {values.get(name)!r}, not {value!r}")
    if not isinstance(values.get("EstimatedSize"), int) or values["EstimatedSize"] < 1024:
        fail(f"uninstall entry EstimatedSize is {values.get('EstimatedSize')!r}")


RT_MANIFEST = 24
WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def pe_resource(path, type_id, name_id):
    """The bytes of a resource of a PE file, in its first language; None if it has none."""
    data = open(path, "rb").read()
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe : pe + 4] != b"PE\0\0":
        fail(f"{path} is not a Windows program")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    directories = optional + (112 if struct.unpack_from("<H", data, optional)[0] == 0x20B else 96)
    resources, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    if resources == 0:
        return None
    table = optional + optional_size

    def offset(rva):
        for index in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", data, table + index * 40 + 8)
            if address <= rva < address + size:
                return rva - address + raw
        fail(f"{path}: address {rva:#x} lies in no section")

    base = offset(resources)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for index in range(named + numbered):
            yield struct.unpack_from("<II", data, base + directory + 16 + index * 8)

    def find(directory, wanted):
        for name, target in entries(directory):
            if wanted is None or name == wanted:
                return target
        return None

    level = 0
    for wanted in (type_id, name_id):
        target = find(level, wanted)
        if target is None or not target & 0x80000000:
            return None
        level = target & 0x7FFFFFFF
    leaf = find(level, None)
    if leaf is None or leaf & 0x80000000:
        return None
    rva, size = struct.unpack_from("<II", data, base + leaf)
    return data[offset(rva) : offset(rva) + size]


def check_manifest(exe):
    manifest = pe_resource(exe, RT_MANIFEST, 1)
    if manifest is None:
        fail(f"{exe} has no application manifest")
    root = ElementTree.fromstring(manifest)
    level = [e.get("level") for e in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")]
    if level != ["asInvoker"]:
        fail(f"the manifest asks for the execution level {level}, not asInvoker")
    systems = [e.get("Id") for e in root.iter("{urn:schemas-microsoft-com:compatibility.v1}supportedOS")]
    if WINDOWS_10 not in systems:
        fail(f"the manifest names {systems} as supported systems, not Windows 10 and 11")
    long_paths = [e.text for e in root.iter("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}longPathAware")]
    if long_paths != ["true"]:
        fail(f"the manifest's longPathAware is {long_paths}, not true")


def loaded_modules(log):
    """The native (not Wine's own) modules a +loaddll log reports as loaded."""
    text = open(log, errors="replace").read()
    paths = re.findall(r'trace:loaddll:\w+ Loaded L"((?:[^"\\]|\\.)*)" at \w+: native', text)
    return [unescape(path, r"([0-9a-fA-F]{4})") for path in paths]


def check_loaded(log, folder, *files):
    prefix = folder.lower() + "\\"
    loaded = {path.lower() for path in loaded_modules(log)}
    for path in sorted(loaded):
        if not path.startswith(prefix):
            fail(f"the program loaded {path}, which is not one of its installed files")
    for name in files:
        if prefix + name.replace("/", "\\").lower() not in loaded:
            fail(f"the program never loaded its installed {name}: it need not be installed")


def main():
    command, *args = sys.argv[1:]
    if command == "shortcut":
        check_shortcut(*args)
    elif command == "entry":
        check_entry(*args)
    elif command == "no-entry":
        if registry_values(args[0], UNINSTALL_KEY) is not None:
            fail(f"the uninstall entry HKCU\\{UNINSTALL_KEY} is still there")
    elif command == "manifest":
        check_manifest(*args)
    elif command == "loaded":
        check_loaded(*args)
    else:
        fail(f"unknown command {command}")


if __name__ == "__main__":
    main()
