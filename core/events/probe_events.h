#pragma once

#include "core/result_code.h"

#include <string>

// What the measuring of resolvers reports (the probe's lines, made in
// workflows/ and app/). Keep `last_kind` on the final value: the words'
// table test walks every kind up to it.
enum class probe_event_kind {
    // address: 正在测速 [%s]... (the one-click job)
    measuring,
    // address: 正在ping [%s]... (the refreshes)
    pinging,
    // address, milliseconds: ping [%s]-->[%ums]
    answered,
    // address: ping [%s] 已停止
    stopped,
    // address; code: ping [%s]-->[%s]
    unmeasurable,
    // address: ping [%s] 超时 (a warning in the one-click job, else an error)
    timed_out,
    // address, answered, sent, median ms, p90 ms:
    // ping [%s] 采样-->[应答%u/%u 中位%.1fms p90 %.1fms]
    sampled,
    // address, mean ms: ping [%s] 未缓存域名-->[%ums]
    uncached,
    // address, mean ms, lost: ping [%s] 未缓存域名-->[%ums] 丢失[%u次]
    uncached_with_loss,
    // address: DNS[%s]把不存在的域名解析为地址（劫持），不会被选用
    redirects,
    // address, handshake ms, first query ms, later queries ms:
    // ping [%s] DoT-->[握手%.1fms 首次查询%.1fms 之后%.1fms]
    dot_measured,
    // address; reason (or code when none), detail: DNS[%s]的DoT未通过检查-->[%s]，不提供DoT
    dot_refused,
    // address, TLS name; reason, detail: DNS服务器[%s#%s]的证书检查失败-->[%s]，未写入任何设置
    dot_write_refused,
    // address, why (a settings::address_fault as a whole number):
    // DNS[%s]无法写入网卡-->[%s]，不参与测速
    not_writable,
    // count: 本机没有IPv6默认路由，[%d个]IPv6 DNS不参与测速
    no_ipv6_route,
    // listed, limit: DNS列表共[%d个]DNS，超过上限，只测速前[%d个]...
    over_the_limit,
    // reason, detail: 启动测速线程失败-->[%s]
    thread_start_failed,
    // code: 读取网卡当前DNS失败-->[%s]，当前DNS不参与测速
    in_use_unreadable,
    // zone, address: 未缓存测试域[%s]有泛解析（不同运营商的DNS为随机域名
    // 给出同一地址[%s]），不以它判断劫持和未缓存耗时，改用不存在的顶级域名下的随机域名
    zone_shared_address,
    // zone: 未缓存测试域[%s]的随机域名全部有地址（泛解析），不以它判断劫持和
    // 未缓存耗时，改用不存在的顶级域名下的随机域名
    zone_all_addresses,
    last_kind = zone_all_addresses,
};

// Why a check of a resolver failed.
enum class probe_failure {
    none,
    tls_name_invalid,       // TLS名称无效
    certificate_refused,    // 证书或名称校验失败
    tls_failed,             // TLS连接失败
    port_refused,           // 853端口拒绝连接
    port_silent,            // 853端口无应答
    invalid_answer,         // DoT查询应答无效
    dot_failed,             // DoT测速失败
    trust_store_unreadable, // 信任证书无法读取
    no_certificate_check,   // 没有可用的证书检查
    no_more_threads,        // 系统资源不足，不能再启动线程
    thread_refused,         // 系统拒绝启动线程
    last_kind = thread_refused,
};

// Why a server is not taken over DNS over TLS: the check's reason with the
// TLS library's own words in `detail`, or, where the measurement ended with
// a result code instead (`reason` none), that code.
struct tls_refusal {
    probe_failure reason = probe_failure::none;
    std::string detail{};
    result_code code = result_code::success;

    bool operator==(const tls_refusal&) const = default;
};
