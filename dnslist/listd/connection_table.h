#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>

// The list service's open connections, kept by what each one waits for, so
// that no client can hold the service:
// - a connection that waits longer than `request_wait` for a whole request
//   (from its start, or from the end of its previous answer) is ended;
// - once the table is nearly full, each new connection ends the one that has
//   waited longest for a request, the way busy web servers drop idle
//   keep-alive connections, so a new client always gets in.
// A connection whose answer is under way is never ended here. Not
// thread-safe: the owner serialises the calls.
class connection_table {
public:
    using clock = std::chrono::steady_clock;

    struct limits {
        // Connections the service can hold at once.
        std::size_t room = 4096;
        std::chrono::milliseconds request_wait{5000};
    };
    // Ends the connection on `descriptor` from outside its server, which
    // then sees the end and closes it (and calls closed()).
    using ender = std::function<void(int descriptor)>;

    class entry;

    connection_table(const limits& table_limits, ender end);
    connection_table(const connection_table&) = delete;
    connection_table& operator=(const connection_table&) = delete;

    // A new connection, waiting for its first request.
    entry* opened(int descriptor, clock::time_point now);
    // Its request head is in: the answer is under way.
    void answering(entry* connection);
    // Its answer is out: it waits for the next request.
    void answered(entry* connection, clock::time_point now);
    // Its server has closed it; `connection` is gone.
    void closed(entry* connection);

    // Ends the connections that have waited too long. Returns when the next
    // one will have, if any waits.
    std::optional<clock::time_point> end_overdue(clock::time_point now);
    // From now on, a connection is ended as soon as it waits for a request:
    // those waiting now, and each one whose answer is done.
    void end_waiting_ones();

    // Connections not yet closed by their server, the ended ones included.
    std::size_t size() const { return waiting.size() + busy.size() + ending.size(); }
    // Once this many are waiting or answering, new connections make room.
    std::size_t crowded_at() const { return limit.room - limit.room / 8; }

private:
    using list = std::list<entry>;
    void end(list::iterator connection);

    limits limit;
    ender end_connection;
    bool keep_alive = true;
    // Oldest first: those waiting for a request, those answering, and those
    // ended whose server has not yet seen it.
    list waiting;
    list busy;
    list ending;
};

class connection_table::entry {
public:
    explicit entry(int fd, clock::time_point now) : descriptor(fd), since(now) {}

private:
    friend class connection_table;
    int descriptor;
    // When it began to wait for a request, or to answer one.
    clock::time_point since;
    list* in = nullptr;
    list::iterator self;
};
