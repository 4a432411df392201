// Saves a settings file as the configuration dialog's OK does: the record
// loaded from the program's path, one value changed, the whole record
// written back to that same path. The package tests point it at an
// installed program's settings link.
//
//   save_settings PATH MAXRESULTS

#include "settings/Settings.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_settings PATH MAXRESULTS\n");
        return 2;
    }
    try {
        const std::string path = argv[1];
        TOptionsRec record = LoadSettings(path);
        if (const std::string error = SettingsReadError(); !error.empty()) {
            std::fprintf(stderr, "save_settings: %s\n", error.c_str());
            return 1;
        }
        record.MaxResults = std::stoi(argv[2]);
        SaveSettings(path, record);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save_settings: %s\n", e.what());
        return 1;
    }
    return 0;
}
