// Test sessions only: org.gnome.Shell.Eval and the screenshot interface answer any caller, and
// the session starts on the desktop, as a login after the first does.
const Main = imports.ui.main;

let startupHandler = 0;

function init() {}

function enable() {
    global.context.unsafe_mode = true;
    if (Main.layoutManager._startingUp) {
        startupHandler = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
    } else {
        Main.overview.hide();
    }
}

function disable() {
    if (startupHandler) {
        Main.layoutManager.disconnect(startupHandler);
        startupHandler = 0;
    }
    global.context.unsafe_mode = false;
}
