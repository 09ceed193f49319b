#pragma once

// What the list client (dnslist/) reports. Keep `last_kind` on the final
// value: the words' table test walks every kind up to it. Each value names
// the values it carries, in order, and its seed text.
enum class list_event_kind {
    requesting, // 请求DNS列表...
    stopped,    // reason stopped: 请求DNS列表已停止
    // address as it may be shown (no password), reason: DNS列表服务地址无效-->[%s: %s]
    address_invalid,
    // path of the authorities file, reason: DNS列表服务CA文件无效-->[%s: %s]
    ca_file_invalid,
    // reason: DNS列表请求无法发起-->[%s]
    not_started,
    // reason (which check refused it): DNS列表服务证书被拒绝-->[%s]
    certificate_refused,
    // HTTP status, reason bad_status: 请求DNS列表 响应结果-->[%d]
    status_refused,
    // reason (why the service was not reached): 请求DNS列表发生异常-->[%s]
    network_failed,
    // reason (why the answer cannot be read): 解析DNS列表数据发生异常-->[%s]
    unreadable,
    parsing, // 开始解析DNS列表数据...
    // the document's "status": DNS列表数据 状态码-->[%s]
    document_refused,
    view_name_missing, // DNS列表数据 [view_name]为空
    info_missing,      // DNS列表数据 [info]为空
    vip_missing,       // DNS列表数据 [vip]为空
    uptime_missing,    // DNS列表数据 [uptime]为空
    // address, the name's tls_name_fault as a whole number:
    // DNS列表数据 [%s]的[tls_name]无效-->[%s]，不提供DoT
    tls_name_refused,
    last_kind = tls_name_refused,
};

// Why a list request failed: the check, the library call or the answer that
// ended it. The raw text of libcurl, OpenSSL, the JSON reader or the C
// library goes into the event's detail.
enum class list_failure {
    none,
    stopped, // the job was stopped
    // The address setting.
    address_character,   // a space, a control or a non-ASCII character
    address_no_scheme,   // it does not start with http:// or https://
    address_scheme,      // a scheme other than http and https
    address_no_host,     // no host
    address_credentials, // a user name or password in it
    address_port,        // a port that is not 1 to 65535
    address_ipv6,        // a bracketed host that is no IPv6 address
    address_ipv4,        // an all-digit host that is no IPv4 address
    address_host_name,   // a host name outside the DNS rules
    address_query,       // a query or a fragment
    address_path,        // a character not allowed in a URL path
    address_not_plain,   // libcurl would read it otherwise than written
    address_unreadable,  // libcurl cannot parse it at all
    // The authorities file.
    ca_file_unopenable,     // it cannot be opened for reading
    ca_file_not_regular,    // not a regular file
    ca_file_no_certificate, // no PEM certificate in it
    ca_file_refused,        // libcurl's TLS layer refused it
    // This machine's libcurl.
    no_memory,      // no memory for a handle
    option_refused, // this libcurl's build refuses an option we need
    library_failed, // libcurl's own machinery failed
    // The network.
    cannot_resolve,    // the service's name (or the proxy's) was not found
    cannot_connect,    // the connection was refused or had no route
    timed_out,         // the whole exchange ran out of time
    tls_failed,        // the TLS handshake failed
    connection_broken, // the connection broke off, or nothing came back
    bad_reply,         // the service's answer was not HTTP as asked
    transfer_failed,   // any other failure of the transfer
    // The service's certificate.
    certificate_untrusted,     // no trusted authority signed it
    certificate_wrong_name,    // issued for another name
    certificate_expired,       // past its end date
    certificate_not_yet_valid, // before its start date
    // The answer.
    bad_status,     // a status other than 200
    body_too_large, // longer than the client reads
    body_cut_short, // shorter than its length said
    json_malformed, // not JSON
    nests_too_deep, // arrays and objects nested beyond the limit
    wrong_type,     // a value of the wrong JSON type
    last_kind = wrong_type,
};
