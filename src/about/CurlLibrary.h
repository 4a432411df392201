#pragma once
// The libcurl calls the HTTP client makes, reached through one table. On
// Linux libcurl is loaded at the first update check, not at start-up: with
// the TLS, SSH and Kerberos libraries it pulls in it is most of what the
// program would otherwise load and hold before its tray icon shows, for a
// check that most runs never make. The Windows build links its static
// libcurl, and the table points at it.
#include <curl/curl.h>

struct TCurlApi {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* curl);
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    void (*easy_cleanup)(CURL* curl);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// The library at `name` (Linux: a shared object name as dlopen takes it),
// loaded and initialised; throws THttpError saying why when it cannot be.
// Each call loads anew: the program goes through CurlApi.
TCurlApi LoadCurlApi(const char* name);

// Of the platform's folder: the library's calls, without initialising it,
// and the name the program loads it by.
TCurlApi OpenCurlLibrary(const char* name);
extern const char* const CurlLibraryName;

// The program's libcurl, loaded and initialised once, at the first call;
// throws THttpError when it cannot be loaded (and again at the next call).
const TCurlApi& CurlApi();
