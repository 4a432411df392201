/*
 * Loads libcurl through OpenCurlLibrary and runs its global set-up, throwing THttpError with
 * curl's message on failure; CurlApi does this under a mutex and hands every caller one shared
 * table.
 */
#include "about/CurlLibrary.h"

#include "about/HttpClient.h"

#include <mutex>
#include <string>

TCurlApi LoadCurlApi(const char* name) {
    TCurlApi api = OpenCurlLibrary(name);
    if (const CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK)
        throw THttpError(std::string("The HTTP client could not be set up (") +
                         api.easy_strerror(rc) + ")");
    return api;
}

const TCurlApi& CurlApi() {
    // libcurl's global set-up is not thread-safe; this is its one caller.
    static std::mutex mutex;
    static TCurlApi api{};
    static bool loaded = false;
    const std::lock_guard lock(mutex);
    if (!loaded) {
        api = LoadCurlApi(CurlLibraryName);
        // Set only after a load succeeds, so a throw leaves it false and the next call tries
        // again.
        loaded = true;
    }
    return api;
}
