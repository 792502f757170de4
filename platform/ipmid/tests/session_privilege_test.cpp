// The privilege of a D-Bus request, from its options.
#include "core/session_privilege.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

using ipmid::ExecuteOptions;

// One row: the options of a request and the level they must give.
struct PrivilegeCase
{
    const char* name;
    ExecuteOptions options;
    CommandPrivilege expected;
};

// Names the case in failure messages, rather than dumping its bytes.
void PrintTo(const PrivilegeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SessionPrivilegeTest : public testing::TestWithParam<PrivilegeCase>
{
};

TEST_P(SessionPrivilegeTest, Chosen)
{
    // Compares the level computed from the options with the one the row expects.
    EXPECT_EQ(ipmid::sessionPrivilege(GetParam().options), GetParam().expected);
}

// No privilege option means the system interface, which gets administrator, and keys other than
// "privilege" don't change that. Numbers 1 to 5 map in order from callback to OEM.
INSTANTIATE_TEST_SUITE_P(
    Options, SessionPrivilegeTest,
    testing::Values(
        PrivilegeCase{"NoneIsSystemInterface", {}, PRIVILEGE_ADMIN},
        PrivilegeCase{"OtherOptionsIgnored",
                      {{"userId", 3}, {"channel", std::monostate{}}},
                      PRIVILEGE_ADMIN},
        PrivilegeCase{"Callback", {{"privilege", 1}}, PRIVILEGE_CALLBACK},
        PrivilegeCase{"User", {{"privilege", 2}}, PRIVILEGE_USER},
        PrivilegeCase{"Operator", {{"privilege", 3}}, PRIVILEGE_OPERATOR},
        PrivilegeCase{"Administrator", {{"privilege", 4}}, PRIVILEGE_ADMIN},
        PrivilegeCase{"Oem", {{"privilege", 5}}, PRIVILEGE_OEM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionPrivilegeTest, RefusesWhatIsNoLevel)
{
    // 0, 6, -1 and a privilege without a value each throw std::invalid_argument instead of falling
    // back to some level.
    for (const ExecuteOptions& options :
         {ExecuteOptions{{"privilege", 0}}, ExecuteOptions{{"privilege", 6}},
          ExecuteOptions{{"privilege", -1}},
          ExecuteOptions{{"privilege", std::monostate{}}}})
    {
        EXPECT_THROW(ipmid::sessionPrivilege(options), std::invalid_argument);
    }
}

} // namespace
