// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/linux/kernel/SystemJournal.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <systemd/sd-journal.h>
#include <thread>

#include "base/Ansi.h"

namespace tallomir {

namespace {

void SendToJournal(const std::string& utf8, int priority) {
    // "%s": the line is text, never a format. An absent journal is not an error (the library
    // returns 0), and a failure has nobody to go to.
    (void)sd_journal_send("MESSAGE=%s", utf8.c_str(), "PRIORITY=%d", priority,
                          "SYSLOG_IDENTIFIER=tallomir", nullptr);
}

} // namespace

/// The lines waiting and the writer's state, shared with the writer's thread, which may outlive
/// the SystemJournal while the journal holds it.
struct SystemJournal::Queue {
    Sender send;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::string, int>> lines;
    bool writing = false; // a line is being handed to the journal
    bool closing = false;
    bool started = false;

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return closing || !lines.empty(); });
            if (lines.empty())
                return; // closing, and nothing left
            const auto [line, priority] = std::move(lines.front());
            lines.pop_front();
            writing = true;
            lock.unlock();
            send(line, priority);
            lock.lock();
            writing = false;
            changed.notify_all();
        }
    }
};

SystemJournal::SystemJournal(Sender send, int flushMs)
    : queue_(std::make_shared<Queue>()), flushMs_(flushMs) {
    queue_->send = send ? std::move(send) : Sender(SendToJournal);
}

SystemJournal::~SystemJournal() {
    std::unique_lock lock(queue_->mutex);
    if (!queue_->started)
        return;
    queue_->closing = true;
    queue_->changed.notify_all();
    queue_->changed.wait_for(lock, std::chrono::milliseconds(flushMs_),
                             [this] { return queue_->lines.empty() && !queue_->writing; });
}

void SystemJournal::Flush(int ms) {
    std::unique_lock lock(queue_->mutex);
    queue_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return queue_->lines.empty() && !queue_->writing; });
}

void SystemJournal::Write(const AnsiString& line, JournalPriority priority) {
    std::string text = ToQString(line).toStdString();
    std::lock_guard lock(queue_->mutex);
    if (queue_->lines.size() >= MaxWaiting)
        return;
    queue_->lines.emplace_back(std::move(text), static_cast<int>(priority));
    if (!queue_->started) {
        // Detached: the thread keeps the queue alive, and ends once closing finds it empty.
        try {
            std::thread([queue = queue_] { queue->Run(); }).detach();
        } catch (const std::system_error&) {
            queue_->lines.clear(); // no thread to be had: the record goes without this line
            return;
        }
        queue_->started = true;
    }
    queue_->changed.notify_all();
}

} // namespace tallomir
