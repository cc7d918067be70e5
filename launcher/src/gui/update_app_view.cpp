/*
 * Runs one frame of the updater, draws the view it returns and passes a click on the proceed
 * button back to it.
 */
#include "gui/update_app_view.hpp"

#include "gui/layout.hpp"
#include "gui/progress_bar_view.hpp"

namespace launcher::gui {

void render_update_app(update_app::UpdateApp& app) {
    const update_app::UpdateView view = app.frame();
    if (render_update_view(view, app.progress_bar(), app.lang())) app.proceed();
}

bool render_update_view(const update_app::UpdateView& view, const tasks::GuiProgressBar& bar, config::Lang lang) {
    if (view.label) centred_text(view.label->to_string(lang));
    if (view.progress_bar) render_progress_bar(bar, lang, LabelAlign::Centre);
    // The button is drawn by the right operand, so the order matters: swapped, it would show in
    // every view.
    return view.proceed_button && render_close_button(lang);
}

bool render_close_button(config::Lang lang) {
    return centred_button(lang::LangMessage(lang::LangMessage::ProceedToLauncher).to_string(lang));
}

}  // namespace launcher::gui
