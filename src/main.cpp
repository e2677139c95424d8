#include "KavrinApplication.h"
#include "KavrinOsnovaForm.h"
#include "ftp/ConnectionProfile.h"
#include "ftp/TlsBackend.h"

#include <memory>

int main(int argc, char** argv)
{
    using kavrin::ftp::ConnectionProfile;
    using kavrin::ftp::TlsPolicy;
    kavrin::gui::KavrinApplication app(argc, argv);
    std::unique_ptr<TKavrinOsnova> window;
    try {
        if (ConnectionProfile::mainProfile().tls != TlsPolicy::Off
            || ConnectionProfile::secondProfile().tls != TlsPolicy::Off)
            kavrin::ftp::useOpenSsl();
        window = std::make_unique<TKavrinOsnova>();
    } catch (const std::exception& error) {
        kavrin::gui::KavrinApplication::showApplicationError(error);
        return 1;
    }
    window->showCentred();
    return app.exec();
}
