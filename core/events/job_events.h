#pragma once

// What the jobs (workflows/: the one-click job, the refreshes, the switch;
// app/'s notes) report. Keep `last_kind` on the final value: the words'
// table test walks every kind up to it. Each value's comment names the
// values it carries, in order, and the seed's text.
enum class job_event_kind {
    // 开始自动优化DNS...
    starting,
    // variable, its value, why (a settings::address_fault as a whole number):
    // 公共DNS设置无效-->[%s=%s: %s]
    public_pair_invalid,
    // the same three for each of the pair's two variables:
    // 公共DNS设置无效-->[%s=%s: %s; %s=%s: %s]
    public_pair_both_invalid,
    // 正在切换公共DNS...
    switching_to_public_pair,
    // 检测可以切换的网卡...
    finding_adapter_for_public_pair,
    // adapter: 切换网卡[%s]到公共DNS...
    writing_public_pair,
    // 切换公共DNS成功，重新请求DNS列表...
    public_pair_written,
    // attempt, attempts:
    // 请求DNS列表失败-->[网络异常]，重试[%d/%d次]后将自动切换成公共DNS再次拉取...
    list_retry_before_public_pair,
    // attempt, attempts: 请求DNS列表失败-->[网络异常]，重试[%d/%d次]...
    list_retry,
    // address: DNS列表服务地址[%s]连接时不经过DNS解析，切换公共DNS也无济于事：未修改任何网卡的DNS
    list_service_without_dns,
    // count of resolvers: 获取到[%d个]DNS，开始测速...
    measuring,
    // 正在选择最优DNS...
    choosing,
    // address: 当前首选DNS[%s]无应答、劫持或不能解析其他域名，不保留当前DNS
    first_in_use_unfit,
    // address: 最优DNS为[%s]...
    best,
    // address in use, its figure, best address, its figure, margin:
    // 当前DNS[%s]预期耗时[%.1fms]，最优DNS[%s]为[%.1fms]，差距不超过[%.1fms]，保持当前DNS不变
    keeping_pair_in_use,
    // best, backup: 最优IPv6 DNS为[%s] 备用[%s]...
    best_ipv6,
    // address: 最优备用DNS为[%s]...
    best_backup,
    // 未能找到最优备用DNS，将使用原始DNS代替...
    no_best_backup,
    // 正在检测可切换的网卡...
    finding_adapter,
    // adapter, its first and second server: 检测到可切换的网卡[%s]-->DNS[%s] 备用DNS[%s]...
    adapter_found,
    // adapter, its first and second server:
    // 没有可用的IPv4 DNS，网卡[%s]的IPv4 DNS保持不变[%s] [%s]，只切换IPv6 DNS
    ipv6_only,
    // address: DNS[%s]无应答、劫持或不能解析其他域名，不作为备用DNS
    backup_unfit,
    // address: 未能找到最优备用DNS，使用默认DNS[%s]作为备用DNS...
    backup_from_public,
    // address: 未能找到最优备用DNS，使用默认备用DNS[%s]作为备用DNS...
    backup_from_public_backup,
    // address: 未能找到最优备用DNS，使用原始DNS[%s]作为备用DNS...
    backup_from_adapter_first,
    // address: 未能找到最优备用DNS，继续使用原始备用DNS[%s]作为备用DNS...
    backup_from_adapter_second,
    // address: 没有可用的备用DNS，首选DNS[%s]兼作备用DNS
    primary_backs_itself_up,
    // first, second, adapter: 开始切换IPv6 DNS_1[%s] DNS_2[%s] --> 网卡[%s]...
    writing_ipv6_pair,
    // first, second, adapter: 开始切换DNS_1[%s] DNS_2[%s] --> 网卡[%s]...
    writing_pair,
    // adapter, public first, public second (the window's restore button):
    // 网卡[%s]现在使用公共DNS[%s]
    // [%s]（DNS列表服务无法连接时切换），点击[还原网卡DNS]可恢复原有设置
    public_pair_left,
    // adapter, public first, public second, the front end's restore hint
    // (already in the user's words):
    // 网卡[%s]现在使用公共DNS[%s] [%s]（DNS列表服务无法连接时切换），%s
    public_pair_left_with_hint,
    // address: DNS[%s]把不存在的域名解析为地址（劫持），未切换
    switch_refused_redirecting,
    // reference, name, address asked, the address it gave:
    // 参照DNS[%s]称随机域名[%s]不存在，DNS[%s]却解析为[%s]
    reference_contradicts,
    // zone: 没有参照DNS应答未缓存测试域[%s]的随机域名，无法区分泛解析和劫持，按泛解析处理
    references_silent,
    // file, reason: DoT服务器CA文件无效-->[%s: %s]
    dot_trust_unreadable,
    // 正在刷新DNS列表...
    refreshing_list,
    // count of resolvers: 获取到[%d个]DNS信息, 开始测速...
    refresh_measuring,
    // asked, allowed: 可用文件描述符不足，同时测速数由[%u]降为[%u]...
    parallel_lowered,
    // address: DNS服务器[%s]在列表中没有TLS服务器名，不能使用DNS over TLS
    no_tls_name,
    last_kind = no_tls_name,
};

// Why a step of a job failed.
enum class job_failure {
    none,
    // The file could not be opened for reading (the C library's reason in
    // the detail).
    file_unopenable,
    file_not_regular,
    file_without_certificate,
    last_kind = file_without_certificate,
};
