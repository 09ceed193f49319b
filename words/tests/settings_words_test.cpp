/*
 * Checks the texts for refused addresses, refused names and a faulty default DNS pair, in the
 * seed's Chinese and in the English catalogue from the build folder. Address faults are walked by
 * enum value, while the other faults are obtained by giving the settings functions bad input.
 */
#include "core/settings.h"
#include "testing/cjk_text.h"
#include "words/settings_words.h"
#include "words/tests/words_paths.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>

namespace {

// Loads the English texts for one test. ASSERT_EQ needs a function returning void, so a failed
// load is recorded with EXPECT_EQ and the test goes on with whatever catalogue came back.
words::catalogue english_catalogue() {
    std::string problem;
    auto english = words::load_catalogue(build_catalogue("en"), problem);
    EXPECT_EQ(problem, "");
    return english;
}

// Every reason an address is refused for reads in both languages: the
// seed's Chinese exactly as the jobs' lines still quote it, an English text
// without a Chinese character, and no two reasons alike.
TEST(settings_words, every_reason_an_address_is_refused_for_reads_in_both_languages) {
    using settings::address_fault;
    const std::map<address_fault, std::string> seed_texts = {
        {address_fault::empty, "地址为空"},
        {address_fault::not_ipv4, "不是IPv4地址"},
        {address_fault::leading_zero, "含有前导零"},
        {address_fault::above_255, "数值超过255"},
        {address_fault::this_network, "本网络地址(0.0.0.0/8)，不是服务器"},
        {address_fault::not_unicast_ipv4, "组播、保留或广播地址，不是服务器"},
        {address_fault::not_ipv6, "不是IPv6地址"},
        {address_fault::unspecified, "未指定地址(::)，不是服务器"},
        {address_fault::ipv6_multicast, "组播地址，不是服务器"},
        {address_fault::link_local, "链路本地地址，不能写入网卡"},
        {address_fault::ipv4_mapped, "IPv4映射地址，应写作IPv4地址"},
    };
    const words::catalogue english = english_catalogue();
    std::set<std::string> seen;
    // Runs through last_kind itself. A kind in that range without an entry in seed_texts makes
    // at() throw, which fails the test, so a new fault needs its Chinese text added above.
    for (int value = 1; value <= static_cast<int>(settings::address_fault::last_kind); ++value) {
        SCOPED_TRACE(value);
        const auto fault = static_cast<settings::address_fault>(value);
        const std::string chinese = words::address_fault_text(words::catalogue::seed(), fault);
        EXPECT_TRUE(has_cjk(chinese)) << chinese;
        EXPECT_EQ(chinese, seed_texts.at(fault));
        const std::string in_english = words::address_fault_text(english, fault);
        EXPECT_FALSE(in_english.empty());
        EXPECT_FALSE(has_cjk(in_english)) << in_english;
        // insert reports false for a text already in the set, so two faults sharing one English
        // wording fail here.
        EXPECT_TRUE(seen.insert(in_english).second) << in_english;
    }
    // No fault gives an empty text, not a null pointer.
    EXPECT_STREQ(words::address_fault_text(english, settings::address_fault::none), "");
}

// The public pair's faults in the user's language, each naming its variable.
TEST(settings_words, the_public_pairs_faults_name_each_variable) {
    const words::catalogue english = english_catalogue();
    // Two different faults at once: the first address has only three parts, the second is
    // multicast. The expected text keeps the argument order and joins the two with "; ".
    const auto faults = settings::default_dns_faults("1.2.3", "224.0.0.1");
    EXPECT_EQ(words::default_dns_faults_text(words::catalogue::seed(), faults),
              "VANTORO_DEFAULT_DNS=1.2.3: 不是IPv4地址; VANTORO_DEFAULT_BACKUP_DNS=224.0.0.1: "
              "组播、保留或广播地址，不是服务器");
    EXPECT_EQ(
        words::default_dns_faults_text(english, faults),
        "VANTORO_DEFAULT_DNS=1.2.3: not an IPv4 address; VANTORO_DEFAULT_BACKUP_DNS=224.0.0.1: "
        "a multicast, reserved or broadcast address, not a server");
}

// Every reason a name is refused for reads in both languages: the seed's
// Chinese without English words, the English without a Chinese character.
TEST(settings_words, every_reason_a_name_is_refused_for_reads_in_both_languages) {
    const words::catalogue english = english_catalogue();
    // An empty name, a leading hyphen, an empty label, a label of 64 bytes where 63 is the limit,
    // and 254 bytes where a name may have 253. The last is also one overlong label, so the test
    // asks only that some fault is found.
    for (const std::string& name : {std::string(), std::string("-t"), std::string("a..b"),
                                    std::string(64, 'a') + ".com", std::string(254, 'a')}) {
        // Long names are traced by size, such as "68 bytes" for the 64 letters plus ".com".
        SCOPED_TRACE(name.size() > 20 ? std::to_string(name.size()) + " bytes" : name);
        const auto fault = settings::domain_name_fault(name);
        ASSERT_NE(fault, settings::name_fault::none);
        const std::string chinese = words::name_fault_text(words::catalogue::seed(), fault);
        EXPECT_TRUE(has_cjk(chinese)) << chinese;
        // Looks for lower-case letters only, so capitals such as "DNS" may stand in the Chinese.
        EXPECT_EQ(chinese.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos)
            << chinese;
        const std::string in_english = words::name_fault_text(english, fault);
        EXPECT_FALSE(in_english.empty());
        EXPECT_FALSE(has_cjk(in_english)) << in_english;
    }
}

} // namespace
