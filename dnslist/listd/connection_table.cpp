/*
 * Keeps each connection in one of three lists and moves it by splicing its node, so the pointer
 * from opened() stays good until closed() erases it. Entries join waiting at the back, stamped
 * with the time passed in, so while callers pass non-decreasing times the front has waited
 * longest, and both making room and the overdue check start there.
 */
#include "dnslist/listd/connection_table.h"

#include <utility>

connection_table::connection_table(const limits& table_limits, ender end)
    : limit(table_limits), end_connection(std::move(end)) {}

connection_table::entry* connection_table::opened(int descriptor, clock::time_point now) {
    waiting.emplace_back(descriptor, now);
    const auto added = std::prev(waiting.end());
    added->in = &waiting;
    added->self = added;
    if (!keep_alive) {
        end(added);
        return &*added;
    }
    // The newest connection is at the back: it never makes room for itself.
    while (waiting.size() + busy.size() > crowded_at() && waiting.begin() != added) {
        // With room 4096 the threshold is 4096 - 512 = 3584, so the 3585th connection ends one;
        // those in ending no longer count.
        end(waiting.begin());
    }
    return &*added;
}

void connection_table::answering(entry* connection) {
    if (connection->in == &waiting) {
        busy.splice(busy.end(), waiting, connection->self);
        connection->in = &busy;
    }
}

void connection_table::answered(entry* connection, clock::time_point now) {
    // An entry already in ending stays there, so it is not ended twice.
    if (connection->in != &busy) {
        return;
    }
    waiting.splice(waiting.end(), busy, connection->self);
    connection->in = &waiting;
    connection->since = now;
    if (!keep_alive) {
        end(connection->self);
    }
}

void connection_table::closed(entry* connection) {
    connection->in->erase(connection->self);
}

std::optional<connection_table::clock::time_point>
connection_table::end_overdue(clock::time_point now) {
    while (!waiting.empty() && now - waiting.front().since >= limit.request_wait) {
        end(waiting.begin());
    }
    if (waiting.empty()) {
        return std::nullopt;
    }
    return waiting.front().since + limit.request_wait;
}

void connection_table::end_waiting_ones() {
    keep_alive = false;
    while (!waiting.empty()) {
        end(waiting.begin());
    }
}

void connection_table::end(list::iterator connection) {
    // Splicing before the callback shrinks waiting, which the loops that pass waiting.begin() rely
    // on to finish.
    ending.splice(ending.end(), *connection->in, connection);
    connection->in = &ending;
    end_connection(connection->descriptor);
}
