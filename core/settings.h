#pragma once

#include <string>

// The product's built-in values. Each has an environment override so that a
// lab, a test or an administrator can point the program elsewhere without a
// settings file.
namespace settings {

// Host of the list service, with an optional ":port" (VANTORO_LIST_HOST).
std::string list_service_host();
// The whole address of the list document: VANTORO_LIST_URL when set (it may
// be malformed: the list client checks it), else plain HTTP to
// list_service_host().
std::string list_service_url();
// A PEM file of the authorities trusted for an HTTPS list service
// (VANTORO_LIST_CA); empty for the system's trust store.
std::string list_service_ca_file();
// The public pair written when the list service cannot be reached
// (VANTORO_DEFAULT_DNS, VANTORO_DEFAULT_BACKUP_DNS).
std::string default_dns();
std::string default_backup_dns();
// The name every probe asks for (VANTORO_TEST_DOMAIN).
std::string test_domain();

} // namespace settings
