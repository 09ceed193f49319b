/*
 * Serves one fixed document through libmicrohttpd. The constructor builds the possible answers,
 * start hands the socket and callbacks to the server, and from then on the server's thread picks
 * an answer per request while the owner's thread calls end_overdue and finally stop. Both threads
 * meet in the connection table, which is used only under the mutex. A connection's table entry
 * travels in the library's socket context, and a request's chosen answer in its request context.
 */
#include "dnslist/listd/list_service.h"

#include "dnslist/listd/list_answer.h"
#include "dnslist/listd/tls_files.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <microhttpd.h>
#include <strings.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Each connection's buffers: a request head that does not fit gets 431.
constexpr std::size_t connection_memory = 16 * 1024;
// TLS 1.2 and 1.3 only, from GnuTLS's usual choice of ciphers.
constexpr const char* tls_priorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";

const char* const plain_text = "text/plain; charset=utf-8";

MHD_Response* text_response(const char* text) {
    // PERSISTENT means the library neither copies nor frees the text, so callers must pass text
    // that outlives the response; string literals do.
    MHD_Response* response = MHD_create_response_from_buffer(
        std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    if (response != nullptr) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, plain_text);
    }
    return response;
}

// The Host fields and whether a body is announced, from the request head.
struct head_fields {
    std::size_t hosts = 0;
    bool body = false;
};

// The library calls this once per header field, and MHD_YES keeps it going to the last one, so
// repeated Host fields are counted. Names match in any case. A Content-Length counts as no body
// only when it is exactly "0"; "00" or a missing value counts as a body.
MHD_Result count_field(void* fields, MHD_ValueKind, const char* key, const char* value) {
    auto& found = *static_cast<head_fields*>(fields);
    if (strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0) {
        ++found.hosts;
    } else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0 ||
               (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0 &&
                std::strcmp(value == nullptr ? "" : value, "0") != 0)) {
        found.body = true;
    }
    return MHD_YES;
}

int descriptor_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info == nullptr ? -1 : info->connect_fd;
}

// Returns what connection_changed stored for this connection when it opened, or null when there is
// no entry.
connection_table::entry* entry_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<connection_table::entry*>(info->socket_context);
}

// Wakes the server's thread to see the end of the connection. Shut down, not
// closed: the descriptor stays the server's, and the table forgets it before
// the server closes it, so a number reused later is never touched.
void end_connection(int descriptor) {
    if (descriptor >= 0) {
        ::shutdown(descriptor, SHUT_RDWR);
    }
}

} // namespace

// Waits for the server's thread to end, and the callbacks take the mutex, so it must not run with
// the mutex held.
void list_service::daemon_stop::operator()(MHD_Daemon* daemon) const {
    MHD_stop_daemon(daemon);
}

void list_service::response_free::operator()(MHD_Response* response) const {
    MHD_destroy_response(response);
}

// The document's response points into body without copying it, so body must be set first and not
// change while that response exists. Member order ensures the first: body is declared before
// answers.
list_service::list_service(std::string document, const settings& chosen)
    : body(std::move(document)), config(chosen), connections(chosen.connections, end_connection) {
    // Answers are found by enumerator value, so the array needs a slot for each: the last
    // enumerator is 4, which makes 5 slots. A new enumerator added at the end must move this check
    // along with the array size.
    static_assert(std::tuple_size_v<decltype(answers)> ==
                  static_cast<std::size_t>(list_answer::body_not_implemented) + 1);
    auto prepare = [&](list_answer answer, unsigned int status, MHD_Response* response) {
        // A response that could not be created is stored as null all the same; start looks for it
        // and refuses to serve.
        answers[static_cast<std::size_t>(answer)] = {status, response_handle(response)};
        return response;
    };
    if (MHD_Response* list = prepare(
            list_answer::document, MHD_HTTP_OK,
            MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_PERSISTENT))) {
        MHD_add_response_header(list, MHD_HTTP_HEADER_CONTENT_TYPE,
                                "application/json; charset=utf-8");
    }
    prepare(list_answer::not_found, MHD_HTTP_NOT_FOUND, text_response("Not Found\n"));
    if (MHD_Response* not_allowed =
            prepare(list_answer::method_not_allowed, MHD_HTTP_METHOD_NOT_ALLOWED,
                    text_response("Method Not Allowed\n"))) {
        MHD_add_response_header(not_allowed, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    // Answered as soon as the head is in, before any body: the connection
    // then ends.
    for (const auto& [answer, status, text] :
         {std::tuple{list_answer::bad_request, MHD_HTTP_BAD_REQUEST, "Bad Request\n"},
          std::tuple{list_answer::body_not_implemented, MHD_HTTP_NOT_IMPLEMENTED,
                     "Not Implemented\n"}}) {
        // The header tells the client that the connection ends here, so it does not send another
        // request on it.
        if (MHD_Response* ending = prepare(answer, status, text_response(text))) {
            MHD_add_response_header(ending, MHD_HTTP_HEADER_CONNECTION, "close");
        }
    }
}

list_service::~list_service() {
    // The server's thread ends before the table and the answers it uses.
    daemon.reset();
}

std::string list_service::start(file_descriptor listener, const tls_files* tls) {
    // The constructor has no way to report a failed response, so it is caught here, before the
    // server can hand out a null one.
    for (const prepared_answer& answer : answers) {
        if (!answer.response) {
            return "cannot make room for the answers";
        }
    }
    // The server gets a descriptor of its own for the socket: it closes the
    // one it was given when it stops.
    const int handed = ::fcntl(listener.get(), F_DUPFD_CLOEXEC, 0);
    if (handed < 0) {
        return "cannot hand the listening socket over";
    }
    // A client that leaves before it is accepted must not block the accept.
    const int flags = ::fcntl(handed, F_GETFL);
    // The flag belongs to the open socket, not to the descriptor, so it applies to listener's
    // descriptor too.
    if (flags < 0 || ::fcntl(handed, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(handed);
        return "cannot make the listening socket non-blocking";
    }
    // From here the service keeps the caller's descriptor; the server works with the duplicate.
    listening = std::move(listener);

    // The library takes plain function pointers, so these lambdas capture nothing and get the
    // service back through self, the this pointer registered beside each of them.
    const MHD_LogCallback logger = [](void* self, const char* format, va_list arguments) {
        char text[512];
        // Messages longer than 511 characters are cut, and the text is always terminated.
        std::vsnprintf(text, sizeof text, format, arguments);
        static_cast<list_service*>(self)->log_message(text);
    };
    const MHD_NotifyConnectionCallback on_connection = [](void* self, MHD_Connection* connection,
                                                          void** context,
                                                          MHD_ConnectionNotificationCode change) {
        static_cast<list_service*>(self)->connection_changed(
            connection, context, change == MHD_CONNECTION_NOTIFY_STARTED);
    };
    const MHD_AccessHandlerCallback on_request =
        [](void* self, MHD_Connection* connection, const char* url, const char* method,
           const char* version, const char*, std::size_t* upload_size,
           void** request_context) -> MHD_Result {
        return static_cast<list_service*>(self)->request_arrived(connection, url, method, version,
                                                                 upload_size, request_context)
                   ? MHD_YES
                   : MHD_NO;
    };
    const MHD_RequestCompletedCallback on_finished = [](void* self, MHD_Connection* connection,
                                                        void** request_context,
                                                        MHD_RequestTerminationCode) {
        static_cast<list_service*>(self)->request_finished(connection, request_context);
    };

    // Each item holds an option, an integer value and a pointer. Callbacks go in the integer field
    // with their self argument in the pointer field. The timeout is counted in seconds, as
    // answer_stall is.
    std::vector<MHD_OptionItem> options{
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(logger), this},
        {MHD_OPTION_LISTEN_SOCKET, handed, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(config.connections.room), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(config.answer_stall.count()),
         nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(connection_memory), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(on_connection), this},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(on_finished), this},
    };
    // One internal thread runs the epoll loop and the callbacks. ITC gives it a wake-up channel,
    // which MHD_quiesce_daemon needs to interrupt a wait in progress.
    unsigned int flags_used =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
    if (tls != nullptr) {
        flags_used |= MHD_USE_TLS;
        options.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls->certificate.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls->key.c_str())});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(tls_priorities)});
    }
    // The array has no length of its own: the library reads items until this one, so it must stay
    // last.
    options.push_back({MHD_OPTION_END, 0, nullptr});

    // Port 0 has no effect here, because the listening socket from the options is used instead.
    daemon.reset(MHD_start_daemon(flags_used, 0, nullptr, nullptr, on_request, this,
                                  MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END));
    // The server's thread may already be logging, so starting changes under the lock. From then on
    // log_message drops what it receives, and start_messages holds only start-up trouble.
    std::lock_guard lock(mutex);
    starting = false;
    if (!daemon) {
        return start_messages.empty() ? "the HTTP server did not start" : start_messages;
    }
    return {};
}

void list_service::log_message(const std::string& message) {
    // After start the server logs clients' mistakes; any client could fill
    // the journal with them.
    std::lock_guard lock(mutex);
    if (starting) {
        // Strips trailing newlines so that messages join on one line with "; ". For a message of
        // newlines alone, end is npos, end + 1 wraps to 0 and nothing is added.
        const std::size_t end = message.find_last_not_of("\n");
        start_messages += (start_messages.empty() ? "" : "; ") + message.substr(0, end + 1);
    }
}

std::chrono::steady_clock::time_point list_service::end_overdue() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    // A connection opened after this wakes nobody: it is looked at on the
    // next call, a second later at most.
    const auto next = connections.end_overdue(now);
    // The table's next deadline counts only when it is nearer: one due in 300 ms gives 300 ms,
    // while one due in 5 s, or none, gives one second.
    return std::min(next.value_or(now + std::chrono::seconds(1)), now + std::chrono::seconds(1));
}

bool list_service::stop(std::chrono::milliseconds grace) {
    if (!daemon) {
        return true;
    }
    // Accepting ends before the waiting connections are ended, so that new ones do not take their
    // place. The library hands the listening socket back here instead of closing it.
    quiesced = file_descriptor(MHD_quiesce_daemon(daemon.get()));
    listening = file_descriptor();
    std::unique_lock lock(mutex);
    connections.end_waiting_ones();
    // Waiting releases the mutex, which connection_changed needs to take closed connections out of
    // the table. False means the grace ran out first; the connections left are then ended by the
    // destructor.
    return connections_closed.wait_for(lock, grace, [&] { return connections.size() == 0; });
}

void list_service::connection_changed(MHD_Connection* connection, void** context, bool started) {
    std::lock_guard lock(mutex);
    if (started) {
        *context = connections.opened(descriptor_of(connection), std::chrono::steady_clock::now());
        return;
    }
    // Cleared after use so that no pointer to a removed entry stays behind. A null context means
    // there is no entry to remove.
    if (*context != nullptr) {
        connections.closed(static_cast<connection_table::entry*>(*context));
        *context = nullptr;
    }
    // Wakes stop once the table is empty; outside a stop nobody waits and the call does nothing.
    if (connections.size() == 0) {
        connections_closed.notify_all();
    }
}

// The library calls this several times per request: first with the head alone, then for any body
// data, and last with an upload size of 0. The first call chooses the answer and a later one
// queues it, except for the two refusals that are queued at once.
bool list_service::request_arrived(MHD_Connection* connection, const char* url, const char* method,
                                   const char* version, std::size_t* upload_size,
                                   void** request_context) {
    // A null context marks the first call, which is why request_finished resets it for the next
    // request on the same connection.
    if (*request_context == nullptr) {
        const prepared_answer& answer = answer_for(connection, url, method, version);
        *request_context = const_cast<prepared_answer*>(&answer);
        {
            // Held only for the table update: the end of a connection is decided under the same
            // lock, so it sees this request either before or after it is marked as being answered.
            std::lock_guard lock(mutex);
            if (connection_table::entry* entry = entry_of(connection)) {
                connections.answering(entry);
            }
        }
        if (&answer == &answers[static_cast<std::size_t>(list_answer::bad_request)] ||
            &answer == &answers[static_cast<std::size_t>(list_answer::body_not_implemented)]) {
            return MHD_queue_response(connection, answer.status, answer.response.get()) == MHD_YES;
        }
        // The rest is answered on the next call, once the request is whole:
        // an answer queued before would end the connection.
        return true;
    }
    // Setting the size to 0 tells the library that the data was consumed; it is discarded here.
    if (*upload_size != 0) {
        // Only a request already refused announces a body.
        *upload_size = 0;
        return true;
    }
    const auto& answer = *static_cast<const prepared_answer*>(*request_context);
    // Queuing takes a reference of its own on the response, so the same prepared answer can serve
    // many connections at once.
    return MHD_queue_response(connection, answer.status, answer.response.get()) == MHD_YES;
}

const list_service::prepared_answer& list_service::answer_for(MHD_Connection* connection,
                                                              const char* url, const char* method,
                                                              const char* version) const {
    head_fields fields;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, count_field, &fields);
    // The enumerator answer_to returns is the index into the array the constructor filled.
    return answers[static_cast<std::size_t>(
        answer_to({method, url, version, fields.hosts, fields.body}))];
}

void list_service::request_finished(MHD_Connection* connection, void** request_context) {
    *request_context = nullptr;
    std::lock_guard lock(mutex);
    // Tells the table the time at which the answer ended, whatever way the request ended, since
    // the termination code is not passed on.
    if (connection_table::entry* entry = entry_of(connection)) {
        connections.answered(entry, std::chrono::steady_clock::now());
    }
}
