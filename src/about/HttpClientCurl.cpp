// The HTTP client on libcurl.
#include "about/HttpClient.h"

#include "about/CurlLibrary.h"
#include "base/AsciiCase.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <netdb.h>
#endif
#include <memory>

const char* const HttpAccept = "text/html, */*";
const char* const HttpUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

namespace {

// The socket layer's own codes for a name that does not exist and a refused
// connection, as curl's CURLINFO_OS_ERRNO reports its other failures.
#ifdef _WIN32
constexpr int HostNotFoundCode = WSAHOST_NOT_FOUND;
constexpr int ConnectionRefusedCode = WSAECONNREFUSED;
#else
constexpr int HostNotFoundCode = HOST_NOT_FOUND;
constexpr int ConnectionRefusedCode = ECONNREFUSED;
#endif

struct Exchange {
    size_t maxBody = 0;
    std::string body;
    bool tooLarge = false;
    std::string statusLine; // of the last answer
    std::string location;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    size_t n = size * count;
    if (x->body.size() + n > x->maxBody) {
        x->tooLarge = true;
        return 0; // ends the transfer: nothing more is read
    }
    x->body.append(data, n);
    return n;
}

std::string TrimLine(std::string s) {
    auto blank = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(s[start]))
        ++start;
    return s.substr(start);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        x->statusLine = TrimLine(line);
        x->location.clear();
    } else if (line.size() > 9 && findaro::StartsWithAsciiNoCase(line, "Location:")) {
        x->location = TrimLine(line.substr(9));
    }
    return size * count;
}

// "404 Not Found" from "HTTP/1.1 404 Not Found".
std::string StatusOf(const Exchange& x, long code) {
    size_t sp = x.statusLine.find(' ');
    if (sp != std::string::npos)
        return x.statusLine.substr(sp + 1);
    return std::to_string(code);
}

const char* ProxyFailure(long code) {
    switch (code) {
    case CURLPX_USER_REJECTED:
        return "The proxy refused the user name or password";
    case CURLPX_NO_AUTH:
    case CURLPX_REQUEST_FAILED:
        return "The proxy refused the request";
    case CURLPX_REPLY_HOST_UNREACHABLE:
    case CURLPX_REPLY_NETWORK_UNREACHABLE:
    case CURLPX_REPLY_CONNECTION_REFUSED:
    case CURLPX_REPLY_TTL_EXPIRED:
        return "The proxy could not reach the web server";
    case CURLPX_REPLY_NOT_ALLOWED:
        return "The proxy does not allow a connection to the web server";
    default:
        return "The SOCKS 5 proxy failed";
    }
}

class CurlHttpClient : public IHttpClient {
  public:
    explicit CurlHttpClient(const THttpLimits& limits) : limits_(limits) {}

    std::string Get(const std::string& url, const std::optional<THttpProxy>& proxy) override {
        const TCurlApi& api = CurlApi();
        std::unique_ptr<CURL, void (*)(CURL*)> curl(api.easy_init(), api.easy_cleanup);
        if (!curl)
            throw THttpError("The HTTP client could not be set up");
        CURL* c = curl.get();
        Exchange x;
        x.maxBody = limits_.MaxBody;
        char error[CURL_ERROR_SIZE] = {};

        std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
            api.slist_append(nullptr, (std::string("Accept: ") + HttpAccept).c_str()),
            api.slist_free_all);
        api.easy_setopt(c, CURLOPT_URL, url.c_str());
        // An https address is fetched over TLS or not at all: no other
        // protocol, and the certificate and host name are checked against
        // the system's store (OpenSSL's, or on Windows Schannel's).
        const bool secure = findaro::StartsWithAsciiNoCase(url, "https://");
        api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http");
        api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
        // Schannel verifies against the Windows store only without a CA file;
        // a cross-built library may carry a default file path of the machine
        // it was built on, which no Windows machine has.
        api.easy_setopt(c, CURLOPT_CAINFO, nullptr);
        api.easy_setopt(c, CURLOPT_CAPATH, nullptr);
        // A revocation server that cannot be reached (a closed network) does
        // not fail the check; a certificate known to be revoked still does.
        api.easy_setopt(c, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
        api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        api.easy_setopt(c, CURLOPT_USERAGENT, HttpUserAgent);
        api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // One exchange per check, on a connection of its own that is closed after.
        api.easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        api.easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.Connect.count()));
        api.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.Exchange.count()));
        api.easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
        api.easy_setopt(c, CURLOPT_WRITEDATA, &x);
        api.easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
        api.easy_setopt(c, CURLOPT_HEADERDATA, &x);
        api.easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        if (proxy) {
            // libcurl would take an empty host for "no proxy" and port 0 for
            // its default; either would send the request by another way
            // than the one the user set.
            if (proxy->Host.empty())
                throw THttpError("No proxy host name is set; the proxy settings say to use one");
            if (proxy->Port < 1 || proxy->Port > 65535)
                throw THttpError("The proxy port " + std::to_string(proxy->Port) +
                                 " is not a TCP port (1 to 65535)");
            api.easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_SOCKS5_HOSTNAME));
            api.easy_setopt(c, CURLOPT_PROXY, proxy->Host.c_str());
            api.easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(proxy->Port));
            if (!proxy->User.empty()) {
                api.easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy->User.c_str());
                api.easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy->Password.c_str());
            }
        } else {
            // Direct means direct: no proxy from the environment either.
            api.easy_setopt(c, CURLOPT_PROXY, "");
        }

        CURLcode rc = api.easy_perform(c);
        long osErrno = 0, status = 0;
        api.easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
        api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        const std::string detail = error[0] ? error : api.easy_strerror(rc);

        if (x.tooLarge)
            throw THttpError("The version file is larger than " +
                             std::to_string(limits_.MaxBody / 1024) + " KiB; it was not read");
        switch (rc) {
        case CURLE_OK:
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            throw THttpSocketError(detail, HostNotFoundCode);
        case CURLE_COULDNT_CONNECT:
            throw THttpSocketError(detail, osErrno ? int(osErrno) : ConnectionRefusedCode);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            if (osErrno)
                throw THttpSocketError(detail, int(osErrno));
            throw THttpError("The connection closed before the whole answer arrived (" + detail +
                             ")");
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            throw THttpError("The connection closed before the whole answer arrived (" + detail +
                             ")");
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            api.easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected == 0)
                throw THttpError("No connection within " +
                                 std::to_string(limits_.Connect.count() / 1000) +
                                 " seconds; the server or proxy does not answer");
            throw THttpError("The web server did not answer within " +
                             std::to_string(limits_.Exchange.count() / 1000) + " seconds");
        }
        case CURLE_PEER_FAILED_VERIFICATION:
            throw THttpError("The web server's certificate could not be verified; the version "
                             "file was not requested (" +
                             detail + ")");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_USE_SSL_FAILED:
            throw THttpError("No secure connection to the web server could be made (" + detail +
                             ")");
        case CURLE_PROXY: {
            long px = 0;
            api.easy_getinfo(c, CURLINFO_PROXY_ERROR, &px);
            throw THttpError(std::string(ProxyFailure(px)) + " (" + detail + ")");
        }
        default:
            throw THttpError("The update check failed: " + detail);
        }
        if (status >= 300 && status < 400)
            throw THttpError("The web server answered with a redirect (" + StatusOf(x, status) +
                             ") to " + (x.location.empty() ? "no address" : x.location) +
                             "; redirects are not followed");
        if (status < 200 || status >= 300)
            throw THttpError("The web server answered " + StatusOf(x, status));
        return std::move(x.body);
    }

  private:
    THttpLimits limits_;
};

} // namespace

std::unique_ptr<IHttpClient> CreateHttpClient(const THttpLimits& limits) {
    return std::make_unique<CurlHttpClient>(limits);
}
