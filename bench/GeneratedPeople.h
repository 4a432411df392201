/*
 * Builds a reproducible population of fake people, a fixed list of search texts to type against
 * them, and a percentile helper for the timings. Generate draws every random choice from one
 * 64-bit Mersenne Twister seeded by the caller. For each person it picks names and a department
 * from the fixed tables below, derives the identity fields and an account from them, and stores
 * the visible attributes with IndexedPerson::Set. Percentiles turns a list of timings into the p50
 * and p95 that the benchmarks print.
 */
#pragma once
// Generated people for the index benchmarks, and the texts they type: the
// same seed gives the same people, so that runs and benchmarks compare.

#include "index/IndexedPerson.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace generated {

using findaro::IndexedPerson;

inline const char* const kGiven[] = {"John",  "Anna",  "Zoë",   "José",  "Marie",    "Jürgen",
                                     "Søren", "Chloé", "Peter", "Olga",  "Mila",     "Åsa",
                                     "Liam",  "Noah",  "Emma",  "Björn", "François", "Ines",
                                     "Kai",   "Lena",  "Mateo", "Nora",  "Oskar",    "Paula"};
inline const char* const kSurname[] = {
    "Smith", "Müller",  "García", "Kowalczyk", "Johnson", "Schmidt", "Dubois", "Rossi",
    "Novák", "Nielsen", "Jansen", "Öztürk",    "Fischer", "Weber",   "Martin", "Lefèvre",
    "Costa", "Silva",   "Brown",  "Wilson",    "Meyer",   "Wagner",  "Becker", "Hoffmann"};
inline const char* const kDepartment[] = {"Sales", "Finance", "Research",
                                          "Legal", "Support", "Facilities"};

inline std::vector<IndexedPerson> Generate(int count, uint64_t seed) {
    std::mt19937_64 random(seed);
    auto pick = [&random](const auto& list) {
        // Because `list` binds as a reference to the whole array, sizeof gives the array's full
        // size, so the modulo spans every entry: 24 for given names and surnames, 6 for
        // departments.
        return list[random() % (sizeof list / sizeof list[0])];
    };
    std::vector<IndexedPerson> people;
    people.reserve(count);
    for (int i = 0; i < count; ++i) {
        IndexedPerson p;
        // A surname with a number makes most of a million names distinct.
        const std::string given = pick(kGiven);
        // Two times in three the surname stands alone; otherwise it carries a number from 0 to
        // 499.
        const std::string sn =
            std::string(pick(kSurname)) + (random() % 3 ? "" : std::to_string(random() % 500));
        // The leading index keeps each Guid distinct even if two random draws repeat.
        p.Guid = std::to_string(i) + "-" + std::to_string(random());
        // Rises by one per person, so the highest value is 999 + count.
        p.UsnChanged = 1000 + i;
        // One person in twenty gets 514, the rest 512.
        p.UserAccountControl = random() % 20 ? 512 : 514;
        p.Dn = "CN=" + given + " " + sn + ",OU=Staff,DC=example,DC=com";
        // The index suffix makes every account name distinct, including people with the same given
        // name and surname.
        const std::string account = given.substr(0, 1) + sn + std::to_string(i);
        char phone[40];
        // Draws of 30, 55 and 12 give "+49 (30) 0055-12"; the area part always has two digits (10
        // to 99), and the other parts are zero-padded.
        std::snprintf(phone, sizeof phone, "+49 (%02d) %04d-%02d",
                      static_cast<int>(random() % 90 + 10), static_cast<int>(random() % 10000),
                      static_cast<int>(random() % 100));
        p.Set("name", {given + " " + sn});
        p.Set("displayName", {sn + ", " + given});
        p.Set("givenName", {given});
        p.Set("sn", {sn});
        p.Set("sAMAccountName", {account});
        p.Set("userPrincipalName", {account + "@example.com"});
        p.Set("telephoneNumber", {phone});
        p.Set("department", {pick(kDepartment)});
        p.Set("physicalDeliveryOfficeName", {"Building " + std::to_string(random() % 40)});
        people.push_back(std::move(p));
    }
    return people;
}

inline const char* const kTypedTexts[] = {
    "j",       "jo",      "mül",  "muller",  "smith john", "john smith", "gar jo",         "zoe",
    "Søren",   "lefevre", "0055", "5512",    "49 30",      "schmidt an", "kowalczyk mila", "m",
    "weber12", "xyzzy",   "o",    "emma 123"};

struct Figures {
    double p50 = 0, p95 = 0;
};

// Expects at least one time. For an even count p50 is the upper middle value; with 20 times p50 is
// index 10 and p95 is index 19 (20*95/100, clamped to the last).
inline Figures Percentiles(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

} // namespace generated
