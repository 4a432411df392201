#pragma once
// The fixture of the directory contract that both clients keep (libldap on
// Linux, wldap32 on Windows) against the test domain's controller. The cases
// are written once (DirectoryContractTest.cpp); each platform's test file
// supplies the set-up part below.

#include "BoundConnections.h"
#include "DirectoryTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace dirtest {

// Per platform: fills `out` from the test domain's environment (the contract
// needs its dc and base) and arranges how the connections bind as the test
// user, or records a fatal failure (a missing variable fails, so that a
// broken harness cannot pass as a skip).
void setUpContractDomain(Domain& out);

// One value's bytes without the terminating zero the entry adds.
inline std::string bytesOf(const TQMLDAttribute* attribute, size_t index = 0) {
    if (attribute == nullptr || index >= attribute->Values.size())
        return "<none>";
    const TQMLDAttributeValue& v = *attribute->Values[index];
    return std::string(v.Data.get(), v.Size - 1);
}

} // namespace dirtest

class DirectoryContract : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(dirtest::setUpContractDomain(domain)); }

    std::unique_ptr<TQMLDAP> bound(std::initializer_list<const char*> attributes = {}) {
        return dirtest::boundConnection(domain.dc, attributes);
    }
    std::unique_ptr<TQMLDAPBrowse> browser() { return dirtest::boundBrowser(domain.dc); }

    std::string dn(const std::string& relative) const {
        return relative.empty() ? domain.base : relative + "," + domain.base;
    }

    dirtest::Domain domain;
};
