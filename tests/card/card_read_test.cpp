// The card's read of a person from the test domain's controller: OU=Cards of
// the harness's people (tests/harness/gen-people card).

#include "card/CardRead.h"

#include "../search/SearchRecorder.h"
#include "directory/DirectoryTestSupport.h"
#include "directory/LdapConnection.h"
#include "search/Diagnostics.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Found by GoogleTest beside the type, for readable failures.
void PrintTo(const TLinkedPerson& person, std::ostream* out) {
    *out << "{" << person.DN << " | " << person.DisplayName << " | " << person.Title << "}";
}

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class CardRead : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(dirtest::requireDomain(domain));
        // A settings file that does not exist gives every default.
        options = LoadSettings(::testing::TempDir() + "/no-such-findaro.INI");
    }

    std::string Dn(const std::string& cn) const { return "CN=" + cn + ",OU=Cards," + domain.base; }

    // The first value of `attribute` of `dn` as ldapsearch reads it.
    std::string Read(const std::string& dn, const std::string& attribute) const {
        const auto records =
            dirtest::ldapsearch(domain, {"-s", "base", "-b", dn, "(objectClass=*)", attribute});
        if (records.size() != 1)
            return "<" + std::to_string(records.size()) + " entries>";
        const auto at = records[0].find(attribute);
        return at == records[0].end() || at->second.empty() ? "" : at->second.front();
    }

    dirtest::Domain domain;
    TOptionsRec options;
};

TEST_F(CardRead, EveryFieldOfTheRichPerson) {
    const std::string petra = Dn("Petra Lindqvar");
    const TCardRead read = ReadPersonCard(options, petra);
    ASSERT_TRUE(read.Ok) << read.Error;
    EXPECT_EQ(read.Error, "");

    const TPersonCard& card = read.Card;
    EXPECT_EQ(card.DN, petra);
    EXPECT_EQ(card.DisplayName, "Petra Lindqvar");
    EXPECT_EQ(card.GivenName, "Petra");
    EXPECT_EQ(card.Surname, "Lindqvar");
    EXPECT_EQ(card.Title, "Principal Scientist");
    EXPECT_EQ(card.Department, "Research");
    EXPECT_EQ(card.Company, "Example Corp");
    EXPECT_EQ(card.Office, "Harbour House 3.12");
    EXPECT_EQ(card.StreetAddress, "12 Quay Street");
    EXPECT_EQ(card.City, "Bristol");
    EXPECT_EQ(card.Region, "Avon");
    EXPECT_EQ(card.PostalCode, "BS1 4DJ");
    EXPECT_EQ(card.Country, "United Kingdom");
    EXPECT_EQ(card.AccountName, "plindqvar");
    EXPECT_EQ(card.Description, "Measures what the lab builds");

    // Every value of every telephone attribute, in the card's order; the
    // server's order of the values of one attribute is kept.
    Lines phones;
    for (const TCardPhone& phone : card.Phones)
        phones.push_back(phone.Attribute + "|" + phone.Number);
    ASSERT_EQ(phones.size(), 14u) << ::testing::PrintToString(phones);
    std::sort(phones.begin() + 1, phones.begin() + 3);   // otherTelephone
    std::sort(phones.begin() + 4, phones.begin() + 6);   // otherMobile
    std::sort(phones.begin() + 7, phones.begin() + 9);   // otherIpPhone
    std::sort(phones.begin() + 10, phones.begin() + 12); // otherHomePhone
    EXPECT_EQ(phones,
              (Lines{"telephoneNumber|+44 20 7946 0958", "otherTelephone|+44 20 7946 0959",
                     "otherTelephone|020 7946 0960", "mobile|+44 7700 900123",
                     "otherMobile|+44 7700 900124", "otherMobile|07700 900125", "ipPhone|4958",
                     "otherIpPhone|4959", "otherIpPhone|4960", "homePhone|+44 117 496 0201",
                     "otherHomePhone|+44 117 496 0202", "otherHomePhone|0117 496 0203",
                     "pager|+44 7700 900200", "facsimileTelephoneNumber|+44 20 7946 0999"}));

    ASSERT_FALSE(card.MailAddresses.empty());
    EXPECT_EQ(card.MailAddresses.front(), "petra.lindqvar@corp.example.test");
    Lines others(card.MailAddresses.begin() + 1, card.MailAddresses.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (Lines{"p.lindqvar@corp.example.test", "research-lead@corp.example.test"}));
    EXPECT_EQ(card.SipAddress, "petra.lindqvar@corp.example.test");

    EXPECT_EQ(card.PhotoType, PhotoFormat::Jpeg);
    EXPECT_EQ(card.Photo, Read(petra, "thumbnailPhoto")) << "the photo's bytes, whole";
    EXPECT_EQ(card.Photo.size(), 506u);

    ASSERT_TRUE(read.Manager.has_value());
    EXPECT_EQ(*read.Manager,
              (TLinkedPerson{Dn("Orla Quennell"), "Orla Quennell", "Head of Research"}));
    EXPECT_TRUE(read.Reports.empty());
}

// Orla's manager's DN holds a comma and parentheses, which the filter of the
// names search has to escape; his card name is his displayName, which only
// that search can have given. Her reports come sorted by name, not in the
// server's order.
TEST_F(CardRead, ManagerAndReportsAreNamedByTheirEntries) {
    const TCardRead read = ReadPersonCard(options, Dn("Orla Quennell"));
    ASSERT_TRUE(read.Ok) << read.Error;
    ASSERT_TRUE(read.Manager.has_value());
    EXPECT_EQ(*read.Manager,
              (TLinkedPerson{Dn("Vance\\, Oriel (Lab)"), "Oriel Vance", "Director of Science"}));
    EXPECT_EQ(read.Reports, (std::vector<TLinkedPerson>{
                                {Dn("Greer Halloway"), "Greer Halloway", ""},
                                {Dn("Hugo Pennick"), "Hugo Pennick", "Lab Technician"},
                                {Dn("Ilse Brandvold"), "Ilse Brandvold", "Lab Manager"},
                                {Dn("Petra Lindqvar"), "Petra Lindqvar", "Principal Scientist"},
                                {Dn("Tomasz Vranek"), "Tomasz Vranek", "Research Engineer"}}));
    EXPECT_EQ(read.Card.DirectReportDNs.size(), 5u);

    // The top of the tree: reports, no manager.
    const TCardRead director = ReadPersonCard(options, Dn("Vance\\, Oriel (Lab)"));
    ASSERT_TRUE(director.Ok) << director.Error;
    EXPECT_FALSE(director.Manager.has_value());
    EXPECT_EQ(director.Reports, (std::vector<TLinkedPerson>{
                                    {Dn("Orla Quennell"), "Orla Quennell", "Head of Research"}}));
}

// Active Directory names the reports of a large team as a range; the card
// takes them as the reports. Asked for here, the controller answers so too.
TEST_F(CardRead, ReportsAnsweredAsARangeAreTheReports) {
    TQMLDAP ldap;
    ASSERT_EQ(ldap.Connect(domain.dc), 0);
    ASSERT_EQ(ldap.Bind(), 0);
    TSearchRequest request;
    request.Base = Dn("Orla Quennell");
    request.Scope = 0;
    request.Filter = "(objectClass=*)";
    request.Attributes = {"directReports;range=0-1"};
    const TSearchAnswer answer = ldap.Run(request);
    ASSERT_EQ(answer.Result, 0);
    ASSERT_EQ(answer.Entries.size(), 1u);
    ASSERT_EQ(answer.Entries.front()->Attributes.size(), 1u);
    EXPECT_EQ(answer.Entries.front()->Attributes.front()->Name, "directReports;range=0-1");
    const TPersonCard card = PersonCardFrom(*answer.Entries.front());
    const std::vector<std::string> all = ReadPersonCard(options, request.Base).Card.DirectReportDNs;
    ASSERT_EQ(card.DirectReportDNs.size(), 2u);
    for (const std::string& report : card.DirectReportDNs)
        EXPECT_NE(std::find(all.begin(), all.end(), report), all.end()) << report;
}

TEST_F(CardRead, PhotosTheCardCannotShowGiveInitials) {
    struct Case {
        const char* cn;
        PhotoFormat format;
        const char* attribute; // where the photo shown comes from
        const char* initials;
    } cases[] = {
        {"Hugo Pennick", PhotoFormat::Png, "jpegPhoto", "HP"}, // a PNG in jpegPhoto only
        {"Tomasz Vranek", PhotoFormat::None, nullptr, "TV"},   // a JPEG of 150 KB
        {"Ilse Brandvold", PhotoFormat::None, nullptr, "IB"},  // text, no image
        // Starts as a JPEG does: only decoding it, in the window, tells.
        {"Greer Halloway", PhotoFormat::Jpeg, "thumbnailPhoto", "GH"},
        {"Orla Quennell", PhotoFormat::None, nullptr, "OQ"}, // no photo at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cn);
        const TCardRead read = ReadPersonCard(options, Dn(c.cn));
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Card.PhotoType, c.format);
        EXPECT_EQ(read.Card.Photo, c.attribute ? Read(Dn(c.cn), c.attribute) : "");
        EXPECT_EQ(read.Card.Initials, c.initials);
    }
    // The large photo did reach the client: the card left it out.
    EXPECT_EQ(Read(Dn("Tomasz Vranek"), "jpegPhoto").size(), 150u * 1024);
}

TEST_F(CardRead, FailuresAreAnswersWithTheirReason) {
    const TCardRead gone = ReadPersonCard(options, Dn("Nobody Here"));
    EXPECT_FALSE(gone.Ok);
    EXPECT_EQ(gone.Error, "this person is no longer in the directory");
    EXPECT_TRUE(gone.Card.DN.empty());

    EXPECT_EQ(ReadPersonCard(options, "").Error, "no person to read");
    EXPECT_EQ(ReadPersonCard(options, "not a DN").Error,
              "the directory refused the read: Invalid DN syntax");

    TOptionsRec elsewhere = options;
    elsewhere.DomainName = "NOSUCHDOMAIN";
    const TCardRead noServer = ReadPersonCard(elsewhere, Dn("Petra Lindqvar"));
    EXPECT_FALSE(noServer.Ok);
    EXPECT_EQ(noServer.Error, "no domain controller found for NOSUCHDOMAIN: check DomainName");

    const std::string ticket = Env("KRB5CCNAME");
    const std::string cache = ::testing::TempDir() + "/findaro-card-no-ticket.cc";
    std::filesystem::remove(cache);
    setenv("KRB5CCNAME", ("FILE:" + cache).c_str(), 1);
    const TCardRead noTicket = ReadPersonCard(options, Dn("Petra Lindqvar"));
    setenv("KRB5CCNAME", ticket.c_str(), 1);
    EXPECT_FALSE(noTicket.Ok);
    EXPECT_EQ(noTicket.Error, "not logged on to the domain: log on again, or run kinit");
}

// Cards read one after another share one bound connection and read as a
// connection of their own reads; a connection cut under them is replaced in
// the read that finds it cut.
TEST_F(CardRead, LaterCardsReadThroughTheKeptConnectionAndACutOneIsReplaced) {
    // What a read shows of a person, to compare reads by.
    const auto shown = [](const TCardRead& read) {
        std::string text = read.Card.DN + "|" + read.Card.DisplayName + "|" + read.Card.Title +
                           "|" + std::to_string(read.Card.Phones.size()) + "|" +
                           std::to_string(read.Card.Photo.size()) + "|" +
                           (read.Manager ? read.Manager->DisplayName : "-");
        for (const TLinkedPerson& report : read.Reports)
            text += "|" + report.DisplayName + "," + report.Title;
        return text;
    };
    const TCardRead petraAlone = ReadPersonCard(options, Dn("Petra Lindqvar"));
    const TCardRead orlaAlone = ReadPersonCard(options, Dn("Orla Quennell"));
    ASSERT_TRUE(petraAlone.Ok && orlaAlone.Ok);
    EXPECT_EQ(petraAlone.Connection, CardConnection::Fresh);

    TCardConnectionKeeper keeper;
    struct Step {
        const char* cn;
        CardConnection connection;
        const TCardRead* alone; // what the read must show; null: nobody there
    };
    const auto read = [&](const Step& step) {
        SCOPED_TRACE(step.cn);
        const TCardRead card = keeper.Read(options, Dn(step.cn));
        EXPECT_EQ(card.Connection, step.connection);
        if (!step.alone) {
            EXPECT_FALSE(card.Ok);
            EXPECT_EQ(card.Error, "this person is no longer in the directory");
            return;
        }
        EXPECT_TRUE(card.Ok) << card.Error;
        EXPECT_EQ(shown(card), shown(*step.alone));
    };
    read({"Petra Lindqvar", CardConnection::Fresh, &petraAlone});
    read({"Orla Quennell", CardConnection::Kept, &orlaAlone});
    // Nobody there is the directory's answer, not the connection's fault.
    read({"Nobody Here", CardConnection::Kept, nullptr});
    read({"Petra Lindqvar", CardConnection::Kept, &petraAlone});

    // Cut from outside, as a network that changes or a controller that
    // restarts cuts it: the client's end of every connection to the LDAP port.
    const std::string cut = "ss -K -t dst " + domain.dcIp + " dport = 389 >/dev/null";
    ASSERT_EQ(std::system(cut.c_str()), 0);
    read({"Orla Quennell", CardConnection::Replaced, &orlaAlone});
    read({"Petra Lindqvar", CardConnection::Kept, &petraAlone});

    // Another domain setting, or a drop, connects afresh; so does a
    // connection past its age.
    TOptionsRec named = options;
    named.DomainName = Env("FINDARO_TEST_DOMAIN");
    EXPECT_EQ(keeper.Read(named, Dn("Orla Quennell")).Connection, CardConnection::Fresh);
    EXPECT_EQ(keeper.Read(named, Dn("Orla Quennell")).Connection, CardConnection::Kept);
    keeper.Drop();
    EXPECT_EQ(keeper.Read(named, Dn("Orla Quennell")).Connection, CardConnection::Fresh);
    TCardConnectionKeeper ageless(std::chrono::seconds(0));
    EXPECT_EQ(ageless.Read(options, Dn("Orla Quennell")).Connection, CardConnection::Fresh);
    EXPECT_EQ(ageless.Read(options, Dn("Orla Quennell")).Connection, CardConnection::Fresh);

    // A read that cannot bind keeps nothing.
    TOptionsRec elsewhere = options;
    elsewhere.DomainName = "NOSUCHDOMAIN";
    const TCardRead noServer = keeper.Read(elsewhere, Dn("Petra Lindqvar"));
    EXPECT_FALSE(noServer.Ok);
    EXPECT_EQ(noServer.Error, "no domain controller found for NOSUCHDOMAIN: check DomainName");
    EXPECT_EQ(keeper.Read(named, Dn("Orla Quennell")).Connection, CardConnection::Fresh);
}

// The card opened from a search's rows reads on the connection the search
// left bound; a search that failed somewhere leaves none.
TEST_F(CardRead, ACardAfterASearchReadsOnTheSearchsConnection) {
    const TCardRead alone = ReadPersonCard(options, Dn("Petra Lindqvar"));
    ASSERT_TRUE(alone.Ok) << alone.Error;
    struct Case {
        const char* name;
        std::vector<std::string> containers;
        SearchOutcome outcome;
        CardConnection card; // how the card after the search reads
    };
    const std::string cards = "OU=Cards," + domain.base;
    for (const Case& c : {Case{"clean", {cards}, SearchOutcome::Completed, CardConnection::Kept},
                          Case{"a container failed",
                               {"OU=Nowhere," + domain.base, cards},
                               SearchOutcome::CompletedWithErrors,
                               CardConnection::Fresh}}) {
        SCOPED_TRACE(c.name);
        TOptionsRec searched = options;
        searched.SearchDN = c.containers;
        TSearchRecorder view;
        TDiagnosticsLog log;
        TBoundConnection bound;
        const TSearchRunReport report = RunSearch(view, log, "Petra", searched, {}, &bound);
        EXPECT_EQ(report.Outcome, c.outcome);
        ASSERT_EQ(view.Rows.size(), 1u);
        EXPECT_EQ(bound.Ldap != nullptr, c.card == CardConnection::Kept);
        TCardConnectionKeeper keeper;
        keeper.Offer(std::move(bound));
        const TCardRead read = keeper.Read(options, Dn("Petra Lindqvar"));
        EXPECT_EQ(read.Connection, c.card);
        ASSERT_TRUE(read.Ok) << read.Error;
        EXPECT_EQ(read.Card.Photo, alone.Card.Photo);
        EXPECT_EQ(read.Reports, alone.Reports);
        // Kept for the card after it too, and closed once past its age.
        EXPECT_EQ(keeper.Read(options, Dn("Petra Lindqvar")).Connection, CardConnection::Kept);
    }
    // This process's open sockets: the kept connection is one of them.
    const auto sockets = [] {
        int count = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const auto target = std::filesystem::read_symlink(fd.path(), error);
            count += !error && target.string().rfind("socket:", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    const int before = sockets();
    TCardConnectionKeeper ageless(std::chrono::seconds(0));
    ASSERT_TRUE(ageless.Read(options, Dn("Petra Lindqvar")).Ok);
    EXPECT_EQ(sockets(), before + 1);
    ageless.CloseExpired();
    EXPECT_EQ(sockets(), before);
    TCardConnectionKeeper keeper;
    keeper.Offer(TBoundConnection{});
    EXPECT_EQ(keeper.Read(options, Dn("Petra Lindqvar")).Connection, CardConnection::Fresh);
}

// A controller that hangs: the read ends at its bounds with a reason.
TEST_F(CardRead, AStoppedControllerIsAnAnswer) {
    TCardRead read;
    {
        dirtest::StoppedController stopped;
        ASSERT_TRUE(stopped.stopped());
        read = ReadPersonCard(options, Dn("Petra Lindqvar"));
    }
    EXPECT_FALSE(read.Ok);
    EXPECT_FALSE(read.Error.empty());
    EXPECT_TRUE(read.Card.DN.empty());

    // And once it runs again, so does the card.
    EXPECT_TRUE(ReadPersonCard(options, Dn("Petra Lindqvar")).Ok);
}

} // namespace
