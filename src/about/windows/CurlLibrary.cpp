#include "about/CurlLibrary.h"

// The Windows build links its static libcurl; the table points at it.
const char* const CurlLibraryName = "libcurl (linked)";

TCurlApi OpenCurlLibrary(const char* /*name*/) {
    TCurlApi api{};
    api.global_init = &curl_global_init;
    api.easy_init = &curl_easy_init;
    api.easy_setopt = &curl_easy_setopt;
    api.easy_perform = &curl_easy_perform;
    api.easy_getinfo = &curl_easy_getinfo;
    api.easy_strerror = &curl_easy_strerror;
    api.easy_cleanup = &curl_easy_cleanup;
    api.slist_append = &curl_slist_append;
    api.slist_free_all = &curl_slist_free_all;
    return api;
}
