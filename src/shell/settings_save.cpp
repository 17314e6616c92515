/*
 * Puts a dialog's values into the store, writes the settings file, and reports a failed write in
 * the log and on the status line.
 */
#include "settings_save.h"

#include "status_line.h"

#include "core/run_context.h"

bool store_and_save(const RunContext& context, StatusLine* status, const SettingValues& values) {
    context.settings->set_many(values);
    const std::optional<QString> error = context.settings->save_config_to_file();
    if (!error)
        return true;
    log_failed_save(context.log, *error);
    if (status)
        status->set_status(QStringLiteral("❌ 設定の保存に失敗しました"), QStringLiteral("red"));
    return false;
}
