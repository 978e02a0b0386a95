// For the end-to-end test on GNOME only: the shell's unsafe mode (org.gnome.Shell.Eval and
// Screenshot answer), and a virtual pointer and keyboard that reach the shell's own banners and
// top bar, driven through Eval with tallomirTest.
/* exported init */
const {Clutter, GLib} = imports.gi;

class Extension {
    enable() {
        global.context.unsafe_mode = true;
        const seat = Clutter.get_default_backend().get_default_seat();
        const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        const now = () => GLib.get_monotonic_time();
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
        };
    }

    disable() {
        delete globalThis.tallomirTest;
    }
}

function init() {
    return new Extension();
}
