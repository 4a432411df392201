/*
 * Builds the people the index tests share and writes them into a store. MakePerson fills one
 * person from a GUID, a display name, attribute lists and an account-control value. FixturePeople
 * lists eight such people, and PutAll writes a whole list in one load and commits it, without
 * ordering the file.
 */
#pragma once
// A few people with the names, accents, numbers and flags the index's
// matching has to tell apart, written into a fresh index file.

#include "index/PeopleStore.h"

#include "search/test_files.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Attributes in values are set after displayName and name, so an entry for either replaces the
// default. uac defaults to 512; the query tests pass 514 for the accounts that HideDisabled must
// drop.
inline findaro::IndexedPerson
MakePerson(const std::string& guid, const std::string& displayName,
           std::initializer_list<std::pair<const char*, std::vector<std::string>>> values,
           uint32_t uac = 512) {
    findaro::IndexedPerson person;
    person.Guid = guid;
    person.UsnChanged = 100;
    person.UserAccountControl = uac;
    // The DN is built from the display name as it stands, e.g. "Zoë Müller" gives "CN=Zoë
    // Müller,OU=Staff,DC=example,DC=com".
    person.Dn = "CN=" + displayName + ",OU=Staff,DC=example,DC=com";
    person.Set("displayName", {displayName});
    person.Set("name", {displayName});
    for (const auto& [attribute, list] : values)
        person.Set(attribute, list);
    return person;
}

// Order matters: the query tests' HalfAdded case writes the first four people before the ordering
// and the last four after it.
inline std::vector<findaro::IndexedPerson> FixturePeople() {
    return {
        MakePerson("guid-zoe", "Zoë Müller",
                   {{"givenName", {"Zoë"}},
                    {"sn", {"Müller"}},
                    {"userPrincipalName", {"zoe.mueller@example.com"}},
                    {"telephoneNumber", {"+49 (30) 0055-12"}}}),
        MakePerson(
            "guid-john", "Smith, John",
            {{"givenName", {"John"}}, {"sn", {"Smith"}}, {"telephoneNumber", {"+1 555 0100"}}}),
        MakePerson("guid-smithers", "John Smithers",
                   {{"givenName", {"John"}}, {"sn", {"Smithers"}}}),
        MakePerson(
            "guid-anna", "Anna Johnson",
            {{"givenName", {"Anna"}}, {"sn", {"Johnson"}}, {"telephoneNumber", {"555-0199"}}}, 514),
        MakePerson("guid-mila", "Mila Kowalczyk",
                   {{"givenName", {"Mila"}},
                    {"sn", {"Kowalczyk"}},
                    // Two numbers: a run of digits never spans both.
                    {"telephoneNumber", {"030 1111", "040 2222"}}}),
        MakePerson("guid-zed", "Zed NEAR Co-op: Sales", {}),
        MakePerson("guid-zara", "Zara Lee", {{"givenName", {"Zara"}}, {"sn", {"Lee"}}}),
        MakePerson("guid-lee", "Lee, Zara", {{"givenName", {"Zara"}}, {"sn", {"Lee"}}}),
    };
}

inline void PutAll(findaro::PeopleStore& store, const std::vector<findaro::IndexedPerson>& people) {
    auto load = store.BeginLoad();
    for (const auto& person : people)
        load.Put(person);
    load.Commit();
}
