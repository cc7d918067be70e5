// A small program the tests start as a child: it sets up logging and the interrupt handler the
// way the launcher does, writes a few records, and then (with "wait") waits for SIGINT.
//   log_probe <log file> [wait|report-mask <file>]
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <thread>

#include "logs/logs.hpp"
#include "process/child_process.hpp"
#include "utils/sigint.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (!launcher::utils::set_sigint_handler()) return 3;
    if (!shared::logs::setup_logger(argv[1])) return 4;

    constexpr shared::logs::Target app{"launcher::app::launch_state"};
    constexpr shared::logs::Target download{"shared::adaptive_download"};
    app.info("Game started");
    download.debug("New concurrency: 5");
    app.debug("Hidden unless enabled");
    app.error("Error launching Minecraft:\nfirst line of the error\nsecond line");

    const std::string_view mode = argc > 2 ? argv[2] : "";
    if (mode == "report-mask" && argc > 3) {
        // A child started from here must not inherit the blocked SIGINT.
        using shared::process::Output;
        auto child = shared::process::spawn({"/bin/sh", "-c", "grep SigBlk /proc/self/status"},
                                            {.stdout_to = Output::file(argv[3]), .stderr_to = Output::to_stdout()});
        if (!child || !child->wait()) return 5;
    }
    if (mode == "wait") {
        std::thread worker([] { pause(); });  // a thread started afterwards inherits the blocked SIGINT
        std::puts("ready");
        std::fflush(stdout);
        worker.join();
    }
    return 0;
}
