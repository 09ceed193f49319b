#include "dnslist/dns_list_client.h"

#include "core/settings.h"
#include "dnslist/dns_list_document.h"
#include "dnslist/dns_list_format.h"
#include "dnslist/http_get.h"
#include "dnslist/list_service_url.h"

#include <exception>
#include <string>

result_code dns_list_client::request_dns_list(dns_list& out, progress_log& log) const {
    const std::string address = settings::list_service_url();
    log.log_info("请求DNS列表...");
    const list_service_url_check url = parse_list_service_url(address);
    if (!url.url) {
        log.log_error("DNS列表服务地址无效-->[%s: %s]", shown_list_service_url(address).c_str(),
                      url.problem.c_str());
        return result_code::dns_list_network_error;
    }

    const http_get_outcome answer = http_get(url.url->text(), {timeout, dns_list_format::max_body_bytes},
                                             {settings::list_service_ca_file(), url.url->name()});
    if (answer.failure == http_get_failure::certificate_refused) {
        log.log_error("DNS列表服务证书被拒绝-->[%s: %s]", answer.certificate_problem.c_str(),
                      answer.error.c_str());
        return result_code::dns_list_network_error;
    }
    if (answer.response_arrived && answer.status != 200) {
        log.log_error("请求DNS列表 响应结果-->[%d]", answer.status);
        return result_code::dns_list_network_error;
    }
    // A time-out is the network's fault whether or not the status line came
    // before it.
    if (!answer.response_arrived || answer.failure == http_get_failure::timed_out) {
        log.log_error("请求DNS列表发生异常-->[%s]", answer.error.c_str());
        return result_code::dns_list_network_error;
    }
    if (!answer.error.empty()) {
        log.log_error("解析DNS列表数据发生异常-->[%s]", answer.error.c_str());
        return result_code::dns_list_data_abnormal;
    }

    // Whatever the Content-Type says, the body is read as JSON. Exceptions of
    // the JSON layer end here and become the "unreadable" code.
    try {
        dns_list_document document = dns_list_document::parse(answer.body);
        if (document.is_null()) {
            return result_code::dns_list_network_error;
        }
        log.log_info("开始解析DNS列表数据...");
        return document.read_into(out, log);
    } catch (const std::exception& error) {
        log.log_error("解析DNS列表数据发生异常-->[%s]", error.what());
        return result_code::dns_list_data_abnormal;
    }
}
