#pragma once
// The update check behind the About box's "Check For Updates" button: fetch
// the version file, read this product's entry and compare its version with
// the running one. It runs to its end before it returns.

#include "BuildInfo.h"
#include "about/HttpClient.h"
#include "about/ProxySettings.h"
#include "about/UpdateCheckError.h"

#include <string>

// The About box as the check sees it.
class IUpdateView {
  public:
    virtual ~IUpdateView() = default;
    virtual void SetBusyCursor(bool busy) = 0;
    virtual void RepaintBox() = 0;
    virtual void SetStatus(const std::string& text) = 0;  // first line, repainted at once
    virtual void SetVerdict(const std::string& text) = 0; // second line
    virtual void ShowDownload(bool visible) = 0;
    // The socket failure's own box ("Check for Updates", no icon).
    virtual void ShowSocketError(const std::string& text) = 0;
};

extern const char* const CheckingForUpdates;      // "Checking for Updates"
extern const char* const ErrorFetchingUpdateInfo; // "Error fetching update info"
extern const char* const VersionUpToDate;         // "The current version is up to date"

// The verdict for a newer version, naming it as published: "Version 1.01 is available".
std::string NewerVersionText(const std::string& version);

// The version file on the web site's own host: over HTTPS, certificate and
// host name verified, at the site's host and port where the site is https;
// http://<host>/versions/versions.xml (port 80) only where the site itself is http.
std::string VersionFileAddress(const std::string& webSite = WebSiteAddress);

// "An Error occured whilst Checking for updates. \n\n Error Code : <code>"
std::string SocketErrorText(int code);

struct TUpdateCheck {
    std::string VersionFileURL = VersionFileAddress();
    char UserDecimalSeparator = '.';
    // Replaced by every check that finds the product's "Version" and "URL".
    std::string DownloadAddress;
};

// Clears the earlier verdict and hides "Download" first, so that nothing of an
// earlier check stands beside this one's outcome. Throws TUpdateCheckError
// for failures other than a socket failure or a missing element, after
// clearing the first status line.
void RunUpdateCheck(TUpdateCheck& check, IUpdateView& view, IHttpClient& http,
                    const TProxyRec& proxy);

// Whether an address may be handed to the browser: http and https only, since
// the download address comes over plain HTTP from the network.
bool IsWebAddress(const std::string& address);
