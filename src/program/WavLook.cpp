// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/WavLook.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "actions/WavChoice.h"

namespace tallomir {

namespace {

std::atomic<int> pending{0};

} // namespace

struct WavLook::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<WavFound> found;
};

WavLook::WavLook(const PathString& path) : shared_(std::make_shared<Shared>()) {
    // Detached: a look held by a file system that does not answer ends with the program, and
    // its answer, should it come, goes to the shared state alone.
    ++pending;
    std::thread([shared = shared_, path] {
        const WavFound found = IsExistingFile(path) ? WavFound::File : WavFound::NoFile;
        const std::lock_guard lock(shared->mutex);
        shared->found = found;
        shared->ended.notify_all();
        --pending;
    }).detach();
}

WavLook::~WavLook() = default;

int WavLook::Pending() {
    return pending.load();
}

std::optional<WavFound> WavLook::Found() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->found;
}

WavFound WavLook::WaitFor(int ms) const {
    std::unique_lock lock(shared_->mutex);
    shared_->ended.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return shared_->found.has_value(); });
    return shared_->found.value_or(WavFound::NoAnswer);
}

} // namespace tallomir
