// The workflows with the real list client in front of them: a list whose
// service cannot be trusted must never reach the probes.
#include "dnslist/dns_list_client.h"
#include "testing/environment_settings.h"
#include "testing/list_service_process.h"
#include "testing/scripted_services.h"
#include "testing/test_certificates.h"
#include "workflows/selector_workflows.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The list's address and authorities as vantoro-cli would read them from
// this process's environment, which the test has set.
list_source source_from_environment() {
    const auto read = settings_from_environment();
    return {read.list_service_url, read.list_service_ca_file};
}

using namespace std::chrono_literals;

// The scripted services, except that the list comes from the real client.
class services_with_real_list final : public scripted_services {
public:
    using scripted_services::scripted_services;

    result_code request_dns_list(dns_list& out, progress_log& log) override {
        return dns_list_client(source_from_environment(), 10s).request_dns_list(out, log);
    }
};

// The certificates and the list file are made once and shared by the suite, while the journal, log
// and services are new for each test. The journal is declared before the log and the services
// because both are initialised from it.
class list_trust : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certificates = new test_certificates();
        list_file = certificates->directory() / "list.json";
        std::ofstream(list_file) << R"({"status":"success","data":[{"view_name":"lab","info":[)"
                                    R"({"vip":"127.0.0.2","uptime":"x"}]}]})";
    }
    static void TearDownTestSuite() {
        delete certificates;
        certificates = nullptr;
    }
    // Environment variables belong to the whole process, so without this a later test would
    // inherit the address of a service that is gone.
    void TearDown() override {
        ::unsetenv("VANTORO_LIST_URL");
        ::unsetenv("VANTORO_LIST_CA");
    }

    // vantoro-listd over HTTPS with `served`, the product pointed at it.
    std::unique_ptr<list_service_process> serve(const certificate_files& served) {
        // Only the served certificate varies between cases: the authority the product is told to
        // trust stays the fixture's own. The service must exist first because the URL is built
        // from its host, and each call overwrites both variables.
        auto service = std::make_unique<list_service_process>(std::vector<std::string>{
            list_file.string(), "--tls-cert", served.certificate, "--tls-key", served.key});
        ::setenv("VANTORO_LIST_URL", ("https://" + service->host() + "/Api/getLdns").c_str(), 1);
        ::setenv("VANTORO_LIST_CA", certificates->authority().c_str(), 1);
        return service;
    }

    static test_certificates* certificates;
    static std::filesystem::path list_file;
    journal entries;
    journal_log log{entries};
    services_with_real_list services{entries};
    scripted_services& scripted = services;
    workflows::probing_options probing;
};
test_certificates* list_trust::certificates = nullptr;
std::filesystem::path list_trust::list_file;

TEST_F(list_trust, a_trusted_service_hands_its_list_to_the_probes) {
    auto service = serve(certificates->good());
    freshen_dns_info_result_data result;
    EXPECT_EQ(workflows::freshen_dns(services, log, probing, result), result_code::success);
    EXPECT_EQ(scripted.probed, std::vector<std::string>{"127.0.0.2"});
}

TEST_F(list_trust, an_untrusted_service_ends_the_job_before_any_probe) {
    // Each row breaks a different property of the certificate, so accepting any one of them fails
    // under its own trace name.
    const struct {
        const char* name;
        certificate_files served;
    } cases[] = {
        {"self-signed", certificates->self_signed()},
        {"issued for another name", certificates->wrong_name()},
        {"expired", certificates->expired()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto service = serve(row.served);
        // The services outlive the loop, so probes are cleared for each row. They are not cleared
        // again before the one-click job, which lets the later check on them cover both workflows.
        scripted.probed.clear();
        freshen_dns_info_result_data result;
        EXPECT_EQ(workflows::freshen_dns(services, log, probing, result),
                  result_code::dns_list_certificate_refused);
        EXPECT_TRUE(result.rows.empty());
        // Somebody may be in the way: the one-click job neither retries nor
        // falls back to the public pair, and writes nothing at all.
        entries.clear();
        auto_done_result_data done;
        EXPECT_EQ(workflows::auto_done(services, log, probing, done),
                  result_code::dns_list_certificate_refused);
        EXPECT_EQ(scripted.probed, std::vector<std::string>{});
        // Only writes and waits are counted, so other journal entries, such as logged messages, do
        // not fail the test.
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& entry) {
                                    return entry.starts_with("> set ") ||
                                           entry.starts_with("> sleep ");
                                }),
                  0);
    }
}

} // namespace
