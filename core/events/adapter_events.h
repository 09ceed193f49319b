#pragma once

// What the adapter layer (adapters/) reports. Keep `last_kind` on the final
// value: the words' table test walks every kind up to it. Each value names
// the values its event carries, in order, and its seed text. A server value
// left empty reads as the automatic servers ("自动获取").
enum class adapter_event_kind {
    // key: 网卡[%u]的DNS从未被修改过，无需还原
    never_changed,
    // server, key; reason (how the check failed), detail:
    // DNS[%s]切换后检测失败-->[reason]，回滚网卡[%u]的DNS设置...
    check_failed,
    // key; reason, detail (the step and what the manager said):
    // 写入网卡[%u]的DNS失败-->[reason]
    write_failed,
    // key, the tls_name_fault the name breaks (a whole number); detail:
    // 写入网卡[%u]的DNS失败-->[TLS名称无效：%s]
    tls_name_refused,
    // key; reason, detail: 还原网卡[%u]的DNS失败-->[reason]
    restore_failed,
    // key: 网卡[%u]已恢复原有DNS设置
    undone,
    // key; reason, detail: 网卡[%u]无法恢复原有DNS设置-->[reason]
    undo_failed,
    // key: NetworkManager拒绝为网卡[%u]创建检查点，已保留原有设置以便失败时手动撤销
    without_checkpoint,
    // reason, detail: 不提供DNS over TLS：无法读取NetworkManager的DNS模式-->[reason]
    dns_mode_unreadable,
    // mode: 不提供DNS over TLS：NetworkManager的DNS模式为[%s]，不是[systemd-resolved]
    dns_mode_not_resolved,
    // key: 网卡[%u]上有一次未完成的DNS修改（上次运行在检测中结束），已撤销，恢复为修改前的设置
    left_change_undone,
    // key; reason, detail:
    // 网卡[%u]上有一次未完成的DNS修改无法撤销-->[reason]，NetworkManager将在其检查点到期时自行撤销
    left_change_kept,
    // reason, detail: 读取NetworkManager检查点失败-->[reason]
    checkpoints_unreadable,
    // reason, detail: 枚举网卡失败-->[reason]
    listing_failed,
    // reason, detail (the value and the interface): 读取网卡流量统计失败-->[reason]
    counters_unreadable,
    // first, second: DNS_1[%s] DNS_2[%s]
    pair_incomplete,
    // first, second: DNS6_1[%s] DNS6_2[%s]
    ipv6_pair_incomplete,
    // key, server: 网卡[%u]原有DNS服务器[%s]当前无应答，仍已恢复
    restored_silent,
    last_kind = restored_silent,
};

// Why NetworkManager, the bus, the kernel or a check refused or failed a
// step, in the terms a user can act on. The raw words of the part below go
// into the event's detail.
enum class adapter_failure {
    none,
    bus_unreachable,     // 系统总线上连接不到NetworkManager
    device_gone,         // 没有这个网卡（设备已不存在）
    access_refused,      // polkit refused NetworkManager the step
    address_invalid,     // 地址无效（不是对应协议的IP地址）
    tls_name_invalid,    // TLS名称无效（不是可校验证书的主机名）
    not_connected,       // 网卡没有活动的连接
    no_answer,           // NetworkManager未及时应答
    check_failed,        // 网卡或新的DNS服务器未通过检测 (no finer reason known)
    record_invalid,      // 保存的网卡原有DNS设置无法读取
    failed,              // NetworkManager报告失败
    device_left,         // the device left the activated state during the check
    servers_not_live,    // the device did not show the written servers in time
    server_silent,       // the new first server did not answer
    undo_refused,        // neither the checkpoint nor the old settings were taken back
    rollback_refused,    // NetworkManager did not roll its checkpoint back
    counters_unreadable, // the kernel gave no traffic counter
    counters_malformed,  // the kernel's traffic counter was not a decimal count
    last_kind = counters_malformed,
};
