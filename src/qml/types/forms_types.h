#pragma once

// Exposes the forms', prompt library's and feedback's helpers to QML.

#include "chat/article_form_state.h"
#include "chat/image_form_state.h"
#include "chat/quiz_form_state.h"
#include "feedback/report_dialog_helper.h"
#include "prompts/configure_prompt_modal_state.h"
#include "prompts/predefined_prompts_modal_state.h"
#include "prompts/prompt_list_model.h"

#include <QtQml/qqmlregistration.h>

struct ImageFormStateForeign
{
    Q_GADGET
    QML_FOREIGN(ImageFormState)
    QML_NAMED_ELEMENT(ImageFormState)
};

struct QuizFormStateForeign
{
    Q_GADGET
    QML_FOREIGN(QuizFormState)
    QML_NAMED_ELEMENT(QuizFormState)
};

struct ArticleFormStateForeign
{
    Q_GADGET
    QML_FOREIGN(ArticleFormState)
    QML_NAMED_ELEMENT(ArticleFormState)
};

struct PredefinedPromptsModalStateForeign
{
    Q_GADGET
    QML_FOREIGN(PredefinedPromptsModalState)
    QML_NAMED_ELEMENT(PredefinedPromptsModalState)
};

struct ConfigurePromptModalStateForeign
{
    Q_GADGET
    QML_FOREIGN(ConfigurePromptModalState)
    QML_NAMED_ELEMENT(ConfigurePromptModalState)
};

struct PromptListModelForeign
{
    Q_GADGET
    QML_FOREIGN(PromptListModel)
    QML_NAMED_ELEMENT(PromptListModel)
    QML_UNCREATABLE("The quick-prompts sheet owns its cards")
};

struct ReportDialogHelperForeign
{
    Q_GADGET
    QML_FOREIGN(ReportDialogHelper)
    QML_NAMED_ELEMENT(ReportDialogHelper)
};
