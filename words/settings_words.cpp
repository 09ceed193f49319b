/*
 * Words the faults found in addresses, names and the default DNS settings. The two switch
 * functions map one fault to one catalogue text, and default_dns_faults_text() builds on the
 * address one to list several faults in a single line.
 */
#include "words/settings_words.h"

namespace words {

// No default in these switches: a fault added to the settings without its
// words fails the build here.

const char* address_fault_text(const catalogue& texts, settings::address_fault fault) {
    using settings::address_fault;
    // Only `none` and a value outside the enum give "", so a caller can print the result without a
    // null check.
    switch (fault) {
    case address_fault::none:
        return "";
    case address_fault::empty:
        return texts.tr("地址为空");
    case address_fault::not_ipv4:
        return texts.tr("不是IPv4地址");
    case address_fault::leading_zero:
        return texts.tr("含有前导零");
    case address_fault::above_255:
        return texts.tr("数值超过255");
    case address_fault::this_network:
        return texts.tr("本网络地址(0.0.0.0/8)，不是服务器");
    case address_fault::not_unicast_ipv4:
        return texts.tr("组播、保留或广播地址，不是服务器");
    case address_fault::not_ipv6:
        return texts.tr("不是IPv6地址");
    case address_fault::unspecified:
        return texts.tr("未指定地址(::)，不是服务器");
    case address_fault::ipv6_multicast:
        return texts.tr("组播地址，不是服务器");
    case address_fault::link_local:
        return texts.tr("链路本地地址，不能写入网卡");
    case address_fault::ipv4_mapped:
        return texts.tr("IPv4映射地址，应写作IPv4地址");
    }
    return "";
}

// The limits are counted in bytes, as the texts say: 253 for the whole name and 63 for one label.
const char* name_fault_text(const catalogue& texts, settings::name_fault fault) {
    using settings::name_fault;
    switch (fault) {
    case name_fault::none:
        return "";
    case name_fault::empty:
        return texts.tr("域名为空");
    case name_fault::leading_hyphen:
        return texts.tr("以'-'开头");
    case name_fault::too_long:
        return texts.tr("超过253字节");
    case name_fault::empty_label:
        return texts.tr("含有空标签");
    case name_fault::label_too_long:
        return texts.tr("有标签超过63字节");
    }
    return "";
}

std::string default_dns_faults_text(const catalogue& texts,
                                    const std::vector<settings::default_dns_fault>& faults) {
    std::string text;
    for (const auto& fault : faults) {
        text += (text.empty() ? "" : "; ") + fault.variable + "=" + fault.value + ": " +
                address_fault_text(texts, fault.fault);
    }
    return text;
}

} // namespace words
