/*
 * Runs a danted SOCKS server on a free loopback port for tests, with its configuration, log and
 * optional password account in a folder of its own. The constructor writes the files, starts the
 * server in a private mount namespace and returns once the port accepts a connection; otherwise it
 * tries again with another port and finally throws.
 */
#include "testing/danted_server.h"

#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// SHA-512 crypt of danted_server::password with a fixed salt.
constexpr const char* password_hash = "$6$vantorosalt$cEdQxNOqwB1Sf2LrVkGmW3cFupvKoAn9vl11."
                                      "s26QGkY8vPFTfb3OXFNg3nKHV7a1p4kjZ16MCiU/X2V0j5Oi.";

std::string file_text(const char* path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The socks rules pass UDP association and its replies only, so a request for another command such
// as connect matches no pass rule.
std::string configuration(unsigned short port, bool require_password, const std::string& folder) {
    return "logoutput: " + folder + "/danted.log\n" +
           "internal: 127.0.0.1 port = " + std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "clientmethod: none\n"
           "socksmethod: " +
           (require_password ? "username" : "none") +
           "\n"
           "user.privileged: root\n"
           "user.unprivileged: nobody\n"
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: udpassociate }\n"
           "socks pass { from: 0.0.0.0/0 to: 127.0.0.0/8 command: udpreply }\n";
}

bool accepts_connections(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

danted_server::danted_server(bool require_password) {
    // With exec the server takes the place of the shell, so no shell is left between process_ and
    // danted.
    std::string launch = "exec /usr/sbin/danted -f " + folder_.path() + "/danted.conf";
    if (require_password) {
        // The system's own accounts are copied first, because root and nobody in the configuration
        // must still be found.
        folder_.write("passwd", file_text("/etc/passwd") + std::string(username) +
                                    ":x:64123:64123::/nonexistent:/usr/sbin/nologin\n");
        folder_.write("shadow", file_text("/etc/shadow") + std::string(username) + ":" +
                                    password_hash + ":19000:0:99999:7:::\n");
        // The mounts cover the account files only inside the namespace made by unshare. Joined
        // with &&, a failed mount keeps the server from starting.
        launch = "mount --bind " + folder_.path() + "/passwd /etc/passwd && mount --bind " +
                 folder_.path() + "/shadow /etc/shadow && " + launch;
    }
    // Another process may take the port before danted binds it, so every attempt picks a port anew
    // and rewrites the configuration.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_loopback_port(SOCK_STREAM);
        folder_.write("danted.conf", configuration(port_, require_password, folder_.path()));
        process_ = service_process(
            {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", launch},
            folder_.path() + "/danted.out");
        // Allows about 2.5 seconds (50 times 50 ms) and gives up early when the process has ended.
        for (int wait = 0; wait < 50 && process_.running(); ++wait) {
            if (accepts_connections(port_)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        process_.stop();
    }
    throw std::runtime_error("danted did not start");
}
