/*
 * Registers the state objects behind the sheets and dialogs as QML elements, leaving their own
 * classes free of QML macros. All can be created from QML except the prompt list model, which QML
 * can name but only receive from C++.
 */
#pragma once

// Exposes the forms', prompt library's and feedback's helpers to QML.

#include "screens/sheets/article_form_state.h"
#include "screens/sheets/image_form_state.h"
#include "screens/sheets/quiz_form_state.h"
#include "screens/sheets/report_dialog_state.h"
#include "screens/sheets/configure_prompt_modal_state.h"
#include "screens/sheets/predefined_prompts_modal_state.h"
#include "prompts/prompt_list_model.h"

#include <QtQml/qqmlregistration.h>

// Not a singleton: two forms written in QML hold two separate states.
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

// Registered so that QML knows the type of the model it is given; declaring one in QML is an
// error.
struct PromptListModelForeign
{
    Q_GADGET
    QML_FOREIGN(PromptListModel)
    QML_NAMED_ELEMENT(PromptListModel)
    QML_UNCREATABLE("The quick-prompts sheet owns its cards")
};

struct ReportDialogStateForeign
{
    Q_GADGET
    QML_FOREIGN(ReportDialogState)
    QML_NAMED_ELEMENT(ReportDialogState)
};
