#pragma once

#include "core/file_descriptor.h"
#include "dnslist/listd/connection_table.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

struct MHD_Connection;
struct MHD_Daemon;
struct MHD_Response;
struct tls_files;

// The stand-in list web service: GET (or HEAD) /Api/getLdns answers the
// document with 200; other paths get 404, other methods 405. libmicrohttpd
// reads the requests and sends the answers on a thread of its own; this class
// answers and keeps the table of connections (connection_table) that stops
// any client from holding the service.
class list_service {
public:
    struct settings {
        connection_table::limits connections;
        // A connection whose answer makes no progress for this long ends.
        std::chrono::seconds answer_stall{10};
    };

    list_service(std::string document, const settings& chosen);
    // Ends every connection still open.
    ~list_service();
    list_service(const list_service&) = delete;
    list_service& operator=(const list_service&) = delete;

    // Serves on `listener` (bound and listening), over HTTPS when `tls` is
    // given. Returns why serving could not start, or an empty string.
    std::string start(file_descriptor listener, const tls_files* tls);
    // Ends the connections that have waited too long for a request; returns
    // when it should be called next, at the latest.
    std::chrono::steady_clock::time_point end_overdue();
    // Stops accepting, ends the connections that wait for a request and gives
    // the answers under way up to `grace` to finish. False when some did not.
    bool stop(std::chrono::milliseconds grace);

private:
    struct daemon_stop {
        void operator()(MHD_Daemon* daemon) const;
    };
    struct response_free {
        void operator()(MHD_Response* response) const;
    };
    using response_handle = std::unique_ptr<MHD_Response, response_free>;

    // The server's callbacks, on its thread.
    void connection_changed(MHD_Connection* connection, void** context, bool started);
    // False ends the connection at once.
    bool request_arrived(MHD_Connection* connection, const char* url, const char* method,
                         const char* version, std::size_t* upload_size, void** request_context);
    void request_finished(MHD_Connection* connection, void** request_context);
    void log_message(const std::string& message);

    // One prepared answer per list_answer, shared by every connection.
    struct prepared_answer {
        unsigned int status = 0;
        response_handle response;
    };
    const prepared_answer& answer_for(MHD_Connection* connection, const char* url,
                                      const char* method, const char* version) const;

    std::string body;
    settings config;
    std::array<prepared_answer, 5> answers;

    // Guards `connections` and `start_messages`: the server's thread and the
    // owner's both use them.
    std::mutex mutex;
    std::condition_variable connections_closed;
    connection_table connections;
    bool starting = true;
    std::string start_messages;

    file_descriptor listening;
    // The listening socket the server handed back on stop; it must stay open
    // until the server has stopped.
    file_descriptor quiesced;
    std::unique_ptr<MHD_Daemon, daemon_stop> daemon;
};
