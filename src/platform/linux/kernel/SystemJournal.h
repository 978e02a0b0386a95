// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/Notices.h"

namespace tallomir {

/// The record in systemd's journal: each line as MESSAGE (UTF-8) with SYSLOG_IDENTIFIER=tallomir
/// and its PRIORITY (5 notice, 4 warning), through sd_journal_send. That call writes a datagram on
/// a blocking socket, and waits while journald's queue is full (journald stuck or flooded), so the
/// lines go to the journal from a thread of their own: Write only queues the line and returns. At
/// most MaxWaiting lines wait; more are dropped while the journal does not take them. Where no
/// journal listens (no /run/systemd/journal/socket) the library writes nothing and fails
/// nothing.
class SystemJournal : public IJournal {
  public:
    /// Writes one line, in UTF-8, from the writer's thread.
    using Sender = std::function<void(const std::string& utf8, int priority)>;
    static constexpr std::size_t MaxWaiting = 64;
    /// How long the destructor lets the writer finish the lines still waiting.
    static constexpr int DefaultFlushMs = 1000;

    /// send: the journal's own (sd_journal_send) when not given.
    explicit SystemJournal(Sender send = {}, int flushMs = DefaultFlushMs);
    /// Waits at most flushMs for the lines still waiting; a writer still held by the journal
    /// after that is left behind, and ends with the process.
    ~SystemJournal() override;
    SystemJournal(const SystemJournal&) = delete;
    SystemJournal& operator=(const SystemJournal&) = delete;

    void Write(const AnsiString& line, JournalPriority priority) override;
    /// Waits at most ms for the writer's thread to hand over every line waiting.
    void Flush(int ms) override;

  private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
    int flushMs_;
};

} // namespace tallomir
