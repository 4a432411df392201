/*
 * Loads the curl shared library at run time and fills a TCurlApi table with the nine entry points
 * the client uses, looking each one up by its exported name. A library that cannot be loaded, or
 * any missing symbol, ends the load with a THttpError whose text names the library and, for a
 * symbol, that symbol, so that the update check can say why it cannot run.
 */
#include "about/CurlLibrary.h"

#include "about/HttpClient.h"

#include <dlfcn.h>

#include <string>

namespace {

template <typename Function>
void Resolve(void* library, const char* symbol, Function& into, const char* name) {
    void* address = dlsym(library, symbol);
    if (!address)
        throw THttpError(std::string("The update check needs ") + name + ", whose " + symbol +
                         " could not be found");
    // dlsym returns a plain object pointer; the cast gives it the table's function-pointer type,
    // which must match the symbol's real signature for calls through it to be valid.
    into = reinterpret_cast<Function>(address);
}

} // namespace

// The soname of Debian's libcurl4, which the package depends on.
const char* const CurlLibraryName = "libcurl.so.4";

TCurlApi OpenCurlLibrary(const char* name) {
    // Kept for the rest of the run: the client's handles and the library's
    // global state live in it.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw THttpError(std::string("The update check needs ") + name +
                         ", which could not be loaded" + (why ? std::string(": ") + why : ""));
    }
    TCurlApi api{};
    Resolve(library, "curl_global_init", api.global_init, name);
    Resolve(library, "curl_easy_init", api.easy_init, name);
    Resolve(library, "curl_easy_setopt", api.easy_setopt, name);
    Resolve(library, "curl_easy_perform", api.easy_perform, name);
    Resolve(library, "curl_easy_getinfo", api.easy_getinfo, name);
    Resolve(library, "curl_easy_strerror", api.easy_strerror, name);
    Resolve(library, "curl_easy_cleanup", api.easy_cleanup, name);
    Resolve(library, "curl_slist_append", api.slist_append, name);
    Resolve(library, "curl_slist_free_all", api.slist_free_all, name);
    return api;
}
