#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "tasks/background_task.hpp"
#include "tasks/progress_bar.hpp"
#include "config/runtime_config.hpp"
#include "error/result.hpp"
#include "tasks/gui_context.hpp"
#include "java/download_java.hpp"
#include "java/java_installation.hpp"
#include "platform/platform.hpp"
#include "runtime/runtime.hpp"
#include "version/complete_version_metadata.hpp"

namespace launcher::app {

enum class JavaStatus : std::uint8_t {
    Checking = 0,       // a check is due or running
    NotInstalled = 1,   // no usable runtime is known
    Installed = 2,      // a usable runtime is known and stored for the instance
    DownloadError = 3,  // the last download failed, not for want of a connection
    NoConnection = 4,   // the last download could not reach its server
};

// What a check found: the java executable to use, or nothing; or that the configured runtime could
// not be checked at all (the system could not run its probe), which says nothing about it.
struct JavaCheckResult {
    std::optional<std::filesystem::path> path;
    bool checked = true;

    static JavaCheckResult Found(std::filesystem::path path) { return {std::move(path)}; }
    static JavaCheckResult NotFound() { return {}; }
    static JavaCheckResult Unchecked() { return {std::nullopt, false}; }
    bool found() const { return path.has_value(); }
};

// What a download gave: an installation with Installed, or nothing with DownloadError or
// NoConnection.
struct JavaDownloadResult {
    std::optional<shared::java::JavaInstallation> installation;
    JavaStatus status = JavaStatus::DownloadError;
};

// The instance a Java task works for and the major version it needs. A task's result is applied
// to that instance, whatever is selected when it arrives.
struct JavaTarget {
    std::string instance_name;
    std::string required_version;

    // The instance of the metadata and the major version its root document names ("8" by default).
    static JavaTarget of(const version::CompleteVersionMetadata& metadata) { return {metadata.name, metadata.get_java_version()}; }

    bool operator==(const JavaTarget&) const = default;
};

// Where runtimes are looked for and where they are downloaded from.
struct JavaSources {
    std::vector<shared::platform::JavaSearchLocation> search_locations;
    shared::java::JavaPackageService package_service;

    // The platform's search locations and the package service of the build settings.
    static JavaSources for_this_system();
};

// The check's body: the configured path, kept exactly as configured, when it still runs and
// matches; otherwise the first runtime the search finds. Never fails: a failure is NotFound, except
// a configured runtime whose probe the system could not run, which is logged with its cause and
// Unchecked (nothing is searched, so the player's choice is neither replaced nor dropped).
JavaCheckResult find_java_for(const std::string& required, const config::Config& config,
                              const std::optional<std::string>& configured, const JavaSources& sources,
                              const std::stop_token& token);

// The download's body: downloads into the launcher's Java directory with the bar's message set to
// DownloadingJava. A failure that is not a missing connection is logged.
JavaDownloadResult download_java_for(const std::string& required, const config::Config& config, tasks::GuiProgressBar& bar,
                                     const JavaSources& sources, const std::stop_token& token);

// Removes what interrupted Java downloads left in the launcher's Java directory and in the
// temporary directory; a download running meanwhile keeps its own (see
// shared::java::clear_download_leftovers). For the start.
void clear_java_download_leftovers(const config::Config& config);

// The main window's Java check and download. Only the window's thread uses it.
class JavaState {
public:
    explicit JavaState(tasks::GuiContext context, JavaSources sources = JavaSources::for_this_system());

    JavaStatus status() const { return status_; }
    // The download's bar, in megabytes.
    const tasks::GuiProgressBar& progress_bar() const { return *progress_bar_; }
    bool has_check_task() const { return check_task_.has_value(); }
    // The download window is shown exactly while this holds.
    bool has_download_task() const { return download_task_.has_value(); }

    // Starts a check for the instance (replacing, and so cancelling, a running one) and sets the
    // status to Checking.
    void set_check_java_task(shared::runtime::Runtime& runtime, JavaTarget target, const config::Config& config,
                             const tasks::GuiContext& context);

    // Starts a download for the instance, the bar reset to 0; does nothing while one is present.
    void download_java(shared::runtime::Runtime& runtime, JavaTarget target, const config::Config& config);
    // The instance the running download was started for, if one runs (its result not yet taken).
    std::optional<std::string> downloading_instance() const {
        return download_task_ ? std::optional(download_task_->target.instance_name) : std::nullopt;
    }

    // "Cancel download": the download's token is cancelled; its handle stays until its result is
    // taken.
    void cancel_download();

    // The instance `name` was deleted: the check and the download started for it are dropped
    // (cancelled, their results never taken), so no runtime is stored under its name.
    void drop_tasks_for(const std::string& name);

    // The frame's Java step: for the selected instance (whose metadata is loaded) it starts a check
    // when one is due and none runs; then, whatever is selected (or nothing), it takes a finished
    // check and a finished download. A found runtime's path is stored under the instance the task
    // ran for (a check that finds nothing removes it; one that could not check it keeps it) and the
    // configuration saved; the status changes only for the selected instance. A runtime downloaded
    // for another instance starts a new check for the selected one, which may need the same.
    // Gives the failure of a save, after every change has been made in memory.
    shared::Status take_results(shared::runtime::Runtime& runtime, const std::optional<JavaTarget>& selected, config::Config& config,
                                const tasks::GuiContext& context);

private:
    template <class T>
    struct Task {
        tasks::BackgroundTask<T> handle;
        JavaTarget target;
    };
    template <class T>
    struct Finished {
        tasks::BackgroundTaskResult<T> result;
        JavaTarget target;
    };

    // Moves a finished task's result out of its slot, leaving the slot empty.
    template <class T>
    static std::optional<Finished<T>> take_finished(std::optional<Task<T>>& slot);

    JavaSources sources_;
    std::shared_ptr<tasks::GuiProgressBar> progress_bar_;
    JavaStatus status_ = JavaStatus::Checking;
    std::optional<Task<JavaCheckResult>> check_task_;
    std::optional<Task<JavaDownloadResult>> download_task_;
};

}  // namespace launcher::app
