#pragma once
// Prints a proxy record field by field, so that a failed comparison shows
// which value differs instead of the record's bytes.

#include "about/ProxySettings.h"

#include <ostream>

inline void PrintTo(const TProxyRec& rec, std::ostream* out) {
    *out << "{ProxyEnabled " << rec.ProxyEnabled << ", ProxyServer \"" << rec.ProxyServer
         << "\", ProxyPort " << rec.ProxyPort << ", ProxyUser \"" << rec.ProxyUser
         << "\", ProxyPassword \"" << rec.ProxyPassword << "\"}";
}
