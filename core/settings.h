#pragma once

#include <string>

// The product's built-in values. Each has an environment override so that a
// lab, a test or an administrator can point the program elsewhere without a
// settings file.
namespace settings {

// Host of the list service, with an optional ":port" (VANTORO_LIST_HOST).
std::string list_service_host();
// The public pair written when the list service cannot be reached
// (VANTORO_DEFAULT_DNS, VANTORO_DEFAULT_BACKUP_DNS).
std::string default_dns();
std::string default_backup_dns();
// The name every probe asks for (VANTORO_TEST_DOMAIN).
std::string test_domain();

} // namespace settings
