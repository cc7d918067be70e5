#include "gui/update_app_view.hpp"

#include "gui/layout.hpp"
#include "gui/progress_bar_view.hpp"

namespace launcher::gui {

void render_update_app(update_app::UpdateApp& app) {
    const update_app::UpdateView view = app.frame();
    if (view.label) centred_text(view.label->to_string(app.lang()));
    if (view.progress_bar) render_progress_bar(app.progress_bar(), app.lang(), LabelAlign::Centre);
    if (view.proceed_button) render_close_button(app);
}

void render_close_button(update_app::UpdateApp& app) {
    if (centred_button(lang::LangMessage(lang::LangMessage::ProceedToLauncher).to_string(app.lang()))) app.proceed();
}

}  // namespace launcher::gui
