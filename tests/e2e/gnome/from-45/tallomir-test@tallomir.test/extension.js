// SPDX-FileCopyrightText: 2026 The Tallomir developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// For the end-to-end test on GNOME only: the shell's unsafe mode (org.gnome.Shell.Eval and
// Screenshot answer), and a virtual pointer and keyboard that reach the shell's own banners and
// top bar, driven through Eval with tallomirTest. The form of GNOME Shell 45 and later, which
// loads extensions as ES modules (the one before 45 is in ../../before-45).
import Clutter from 'gi://Clutter';
import GLib from 'gi://GLib';
import Shell from 'gi://Shell';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class TallomirTestExtension extends Extension {
    enable() {
        global.context.unsafe_mode = true;
        const backend = global.stage.context?.get_backend?.() ?? Clutter.get_default_backend();
        const seat = backend.get_default_seat();
        const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        const now = () => GLib.get_monotonic_time();
        // Every startup sequence that the shell opens from now on, by its id.
        const tracker = Shell.WindowTracker.get_default();
        const open = () => tracker.get_startup_sequences().map(s => s.get_id());
        const seen = new Set();
        this._startupChanged = tracker.connect('startup-sequence-changed',
            () => open().forEach(id => seen.add(id)));
        globalThis.tallomirTest = {
            move(x, y) {
                pointer.notify_absolute_motion(now(), x, y);
            },
            doubleClick(x, y) {
                pointer.notify_absolute_motion(now(), x, y);
                for (let i = 0; i < 2; i++) {
                    pointer.notify_button(now(), Clutter.BUTTON_PRIMARY,
                        Clutter.ButtonState.PRESSED);
                    pointer.notify_button(now(), Clutter.BUTTON_PRIMARY,
                        Clutter.ButtonState.RELEASED);
                }
            },
            button(button, pressed) {
                pointer.notify_button(now(), button,
                    pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
            },
            key(keyval) {
                keyboard.notify_keyval(now(), keyval, Clutter.KeyState.PRESSED);
                keyboard.notify_keyval(now(), keyval, Clutter.KeyState.RELEASED);
            },
            env(name) {
                return GLib.getenv(name);
            },
            // The startup sequences that the shell shows a busy cursor for, by their ids: open
            // now, and opened since the extension was turned on.
            startupSequences() {
                return open();
            },
            startupSequencesSeen() {
                return [...seen];
            },
        };
    }

    disable() {
        Shell.WindowTracker.get_default().disconnect(this._startupChanged);
        delete globalThis.tallomirTest;
    }
}
