import QtQuick
import QtQuick.Controls
import QtTest
import Quillmate
import QuillmateSheetsTest

Rectangle {
    id: top
    width: 480
    height: 820
    color: "#121212"

    Component { id: chatComponent; ChatScreenState { } }
    Component { id: imageComponent; ImageFormSheet { } }
    Component { id: quizComponent; QuizFormSheet { } }
    Component { id: articleComponent; ArticleFormSheet { } }
    Component { id: promptsComponent; PredefinedPromptsModal { } }
    Component { id: configComponent; ConfigurePromptModal { } }
    Component { id: reportComponent; ReportDialog { } }
    Component { id: reviewComponent; ReviewDialog { } }
    Component { id: settingsComponent; SettingsSheet { } }
    // Reads the clipboard back: what it pastes is what a copy put there.
    TextInput { id: clipboardProbe; visible: false }

    SignalSpy { id: notices; signalName: "noticeRequested" }

    TestCase {
        id: test
        name: "Sheets"
        when: windowShown

        property var chat: null
        property var sheet: null

        function init() {
            SheetsHelper.reset()
            chat = chatComponent.createObject(top)
            notices.target = chat
            notices.clear()
        }
        function cleanup() {
            if (sheet) {
                sheet.close()
                sheet.destroy()
            }
            sheet = null
            chat.destroy()
            chat = null
            wait(0)
        }
        function restart(status, body) {
            // A new world shows a new chat screen: the chat state follows.
            SheetsHelper.reset(status, body)
            chat.destroy()
            chat = chatComponent.createObject(top)
            notices.target = chat
            notices.clear()
        }
        function openSheet(component) {
            sheet = component.createObject(top, { chatState: chat })
            verify(sheet)
            sheet.open()
            tryCompare(sheet, "opened", true)
            waitForRendering(sheet.contentItem)
            return sheet
        }
        function child(name) {
            const found = findChild(sheet.contentItem, name)
            verify(found, "no item named " + name)
            return found
        }
        function footerChild(name) {
            const found = findChild(sheet.footer, name)
            verify(found, "no item named " + name)
            return found
        }
        function typeInto(item, text) {
            item.forceActiveFocus()
            item.selectAll()
            keyClick(Qt.Key_Delete)
            for (let i = 0; i < text.length; ++i)
                keySequence(text[i] === " " ? "Space" : text[i])
        }
        function shot(name) {
            if (SheetsHelper.screenshotDir === "")
                return
            wait(300)
            waitForRendering(top)
            grabImage(top).save(SheetsHelper.screenshotDir + "/" + name + ".png")
        }

        function test_image_form() {
            openSheet(imageComponent)
            shot("image_form")
            mouseClick(child("generateImageButton"))
            compare(notices.count, 1)
            compare(notices.signalArguments[0][0], "Image description cannot be empty.")
            verify(sheet.opened)

            const count = child("imageCountInput")
            count.text = "7"
            compare(sheet.form.imageCount, 3)
            compare(count.text, "7")
            count.text = "-2"
            compare(sheet.form.imageCount, 1)

            typeInto(child("imagePromptInput"), "a cat")
            compare(chat.promptFields.imagePrompt, "a cat")
            sheet.form.style = "cartoon"
            mouseClick(child("generateImageButton"))
            tryCompare(sheet, "visible", false)

            // Reopened: defaults again, the prompt survives in the chat state.
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.form.style, "realistic")
            compare(child("imageCountInput").text, "")
            compare(child("imagePromptInput").text, "a cat")
            compare(child("imageStyleBox").displayText, "Realistic")
            compare(child("imageResolutionBox").displayText, "1:1 (256x256)")
        }

        function test_quiz_form() {
            openSheet(quizComponent)
            shot("quiz_form")
            mouseClick(child("generateQuizButton"))
            compare(notices.signalArguments[0][0], "Quiz topic cannot be empty.")
            verify(sheet.opened)
            compare(child("quizAudienceBox").displayText, "Students")
            compare(child("quizToneBox").displayText, "Educational")
            compare(child("quizStructureBox").displayText, "Multiple Choice")
            sheet.form.audience = "teens"
            typeInto(child("quizTopicInput"), "   ")
            compare(chat.promptFields.quizTopic, "   ")
            // Dismissed without generating: the choices start again, the topic survives.
            sheet.close()
            tryCompare(sheet, "visible", false)
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.form.audience, "students")
            compare(child("quizTopicInput").text, "   ")
            mouseClick(child("generateQuizButton"))
            tryCompare(sheet, "visible", false)
            // A topic of spaces is not empty: no second "cannot be empty" notice.
            for (let i = 1; i < notices.count; ++i)
                verify(notices.signalArguments[i][0] !== "Quiz topic cannot be empty.", notices.signalArguments[i][0])
        }

        function test_article_form() {
            chat.selection.selectedModel = "gpt-4o-mini"
            openSheet(articleComponent)
            compare(child("advancedButton").text, "Show Advanced Options")
            verify(!child("articleModelBox").visible)
            mouseClick(child("advancedButton"))
            compare(child("advancedButton").text, "Hide Advanced Options")
            tryCompare(child("articleModelBox"), "visible", true)
            compare(child("articleModelBox").displayText, "GPT-4o Mini")
            compare(child("articleStyleBox").displayText, "Informative")
            compare(child("articleToneBox").displayText, "Neutral")
            shot("article_form_advanced")
            typeInto(child("articleTopicInput"), "bamboo")
            mouseClick(child("generateArticleButton"))
            compare(notices.signalArguments[0][0], "Topic and Keywords cannot be empty")
            verify(sheet.opened)
            compare(child("articleTopicInput").text, "bamboo")
            sheet.form.model = "grok-2"
            compare(child("articleModelBox").displayText, "Grok-2")
            compare(chat.selection.selectedModel, "gpt-4o-mini")
            sheet.close()
            tryCompare(sheet, "visible", false)
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(child("articleTopicInput").text, "")
            compare(child("advancedButton").text, "Show Advanced Options")
            compare(sheet.form.model, "gpt-4o-mini")
            shot("article_form")
        }

        function test_article_form_unlisted_model() {
            chat.selection.selectedModel = "o3-experimental"
            openSheet(articleComponent)
            mouseClick(child("advancedButton"))
            tryCompare(child("articleModelBox"), "displayText", "o3-experimental")
        }

        function test_quick_prompts() {
            chat.promptFields.topic = " bamboo "
            chat.promptFields.language = "English"
            openSheet(promptsComponent)
            tryVerify(() => findChild(sheet.contentItem, "promptList") !== null
                            && findChild(sheet.contentItem, "promptList").count === 3)
            compare(SheetsHelper.catalogueRequests(), 1)
            compare(child("categoryBox").displayText, "Generic")
            compare(child("categoryBox").count, 3)
            const list = child("promptList")
            waitForRendering(list)
            mouseClick(findChild(list, "star_Tweet"))
            tryCompare(list.itemAtIndex(0), "title", "Tweet")
            compare(SheetsHelper.favorites(), ["Tweet"])
            shot("quick_prompts")
            mouseClick(list.itemAtIndex(1))
            tryCompare(sheet, "visible", false)
            compare(chat.composer.text, "Write a blog post about bamboo in English for .")
        }

        function test_quick_prompts_without_generic() {
            restart(200, '[{"prompt_category":"b","prompt_title":"t","prompt":"p"},'
                                    + '{"prompt_category":"A","prompt_title":"u","prompt":"q"}]')
            openSheet(promptsComponent)
            tryVerify(() => findChild(sheet.contentItem, "categoryBox") !== null
                            && findChild(sheet.contentItem, "categoryBox").visible)
            compare(child("categoryBox").displayText, "Select Category")
            compare(child("promptList").count, 0)
            child("categoryBox").activated(1)
            compare(child("categoryBox").displayText, "b")
            compare(child("promptList").count, 1)
        }

        function test_quick_prompts_failure() {
            restart(500, "[]")
            openSheet(promptsComponent)
            tryCompare(notices, "count", 1)
            compare(notices.signalArguments[0][0], "Failed to load prompts: Exception: Failed to load prompts")
            tryVerify(() => findChild(sheet.contentItem, "categoryBox") !== null
                            && findChild(sheet.contentItem, "categoryBox").visible)
            compare(child("categoryBox").count, 0)
            verify(sheet.opened)
            shot("quick_prompts_failed")
        }

        function test_configure_prompt() {
            chat.promptFields.topic = "bamboo sunglasses"
            openSheet(configComponent)
            compare(child("topicInput").text, "bamboo sunglasses")
            compare(child("primaryLanguageBox").displayText, "Primary Language")
            compare(child("toneBox").displayText, "Tone")
            const slider = child("temperatureSlider")
            compare(slider.value, 0.7)
            shot("configure_prompt")
            typeInto(child("keywordInput"), "eco")
            compare(chat.promptFields.keyword, "eco")
            child("primaryLanguageBox").activated(2)
            compare(child("primaryLanguageBox").displayText, "Primary Language: French")
            // Drag the slider to its left end: 0.1, never 0.0.
            mouseDrag(slider, slider.width / 2, slider.height / 2, -slider.width, 0)
            compare(sheet.config.temperature, 0.1)
            sheet.close()
            tryCompare(sheet, "visible", false)
            compare(chat.promptFields.keyword, "eco") // typed text stays though not saved
            compare(chat.promptFields.language, "")
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.config.primaryLanguage, "")
            compare(sheet.config.temperature, 0.7)
            child("primaryLanguageBox").activated(0)
            child("toneBox").activated(1)
            const save = child("saveConfigurationButton")
            sheet.contentItem.contentY = sheet.contentItem.contentHeight - sheet.contentItem.height
            waitForRendering(sheet.contentItem)
            mouseClick(save)
            tryCompare(sheet, "visible", false)
            compare(chat.promptFields.language, "English")
            compare(chat.promptFields.tone, "Conversational")
            compare(chat.promptFields.language2, "")
            compare(chat.promptFields.temperature, 0.7)
        }

        function test_sheets_open_again_data() {
            return [
                { tag: "image form", component: imageComponent },
                { tag: "quiz form", component: quizComponent },
                { tag: "article form", component: articleComponent },
                { tag: "quick prompts", component: promptsComponent },
                { tag: "configure prompt", component: configComponent },
                { tag: "report dialog", component: reportComponent },
                { tag: "review dialog", component: reviewComponent },
            ]
        }
        function test_sheets_open_again(data) {
            sheet = data.component.createObject(top, { chatState: chat })
            verify(sheet)
            const window = sheet.parent
            for (let round = 1; round <= 3; ++round) {
                sheet.open()
                tryCompare(sheet, "opened", true)
                wait(50)
                // On screen, not left below the window by the last closing.
                verify(sheet.y < window.height, "round " + round + ": the sheet stays below the window")
                verify(sheet.y + sheet.height <= window.height + 1, "round " + round + ": the sheet is cut off")
                sheet.close()
                tryCompare(sheet, "visible", false)
            }
        }

        function test_report_dialog_text() {
            sheet = reportComponent.createObject(top, { chatState: chat })
            sheet.content = "Thirty-six characters of text here!!"
            sheet.isImage = false
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.title, "Report Content")
            compare(child("reportQuestion").text,
                    "Why are you reporting this content?\n\nThirty-six characters of text here!...")
            verify(!child("reportPreview").visible)
            compare(child("reportReason").placeholderText, "Enter reason...")
            shot("report_text")
            mouseClick(footerChild("reportCancel"))
            tryCompare(sheet, "visible", false)
            compare(notices.count, 0)
        }

        function test_report_dialog_previews_image_data_from_any_message() {
            // Text that begins like image data is previewed, whatever message it came from.
            sheet = reportComponent.createObject(top, { chatState: chat })
            sheet.content = SheetsHelper.pngBase64()
            sheet.isImage = false
            sheet.open()
            tryCompare(sheet, "opened", true)
            tryCompare(child("reportPreview"), "status", Image.Ready)
            verify(child("reportPreview").visible, "preview hidden")
            mouseClick(footerChild("reportCancel"))
            tryCompare(sheet, "visible", false)
        }

        function test_report_dialog_image_and_submit() {
            sheet = reportComponent.createObject(top, { chatState: chat })
            sheet.content = SheetsHelper.pngBase64()
            sheet.isImage = true
            sheet.open()
            tryCompare(sheet, "opened", true)
            const preview = child("reportPreview")
            tryCompare(preview, "status", Image.Ready)
            compare(preview.source.toString().substring(0, 5), "data:")
            verify(preview.visible, "preview hidden")
            compare(child("reportPreview").width, 100)
            compare(child("reportPreview").height, 100)
            typeInto(child("reportReason"), "spam")
            shot("report_image")
            mouseClick(footerChild("reportSubmit"))
            compare(notices.count, 0)
            tryCompare(sheet, "visible", false)
            // The answer arrives as a notice after the dialog has closed.
            tryCompare(notices, "count", 1)
            compare(notices.signalArguments[0][0], "Report submitted successfully.")
            compare(SheetsHelper.lastReportBody(),
                    "vantorkey=KEY&action=report&message=" + encodeURIComponent(sheet.content) + "&user_message=spam")
        }

        function test_review_dialog() {
            sheet = reviewComponent.createObject(top, { chatState: chat })
            sheet.open()
            tryCompare(sheet, "opened", true)
            compare(sheet.title, "Enjoying Quillmate?")
            shot("review")
            // Tapping outside does not close it.
            mouseClick(top, 5, 5)
            wait(50)
            verify(sheet.visible)
            mouseClick(footerChild("reviewRateNow"))
            tryCompare(sheet, "visible", false)
            compare(SheetsHelper.launches(), 1)
            verify(SheetsHelper.hasReviewed())
        }

        function test_review_later() {
            sheet = reviewComponent.createObject(top, { chatState: chat })
            sheet.open()
            tryCompare(sheet, "opened", true)
            mouseClick(footerChild("reviewLater"))
            tryCompare(sheet, "visible", false)
            compare(SheetsHelper.launches(), 0)
        }

        // A key typed into the settings sheet cannot be copied or cut out of its field, by the
        // field's own actions or by the shortcuts.
        function test_settings_keys_cannot_be_copied_data() {
            return [ { tag: "weather-key" }, { tag: "news-key" }, { tag: "proxy-password" } ]
        }
        function test_settings_keys_cannot_be_copied(data) {
            clipboardProbe.text = "before"
            clipboardProbe.selectAll()
            clipboardProbe.copy()
            clipboardProbe.text = ""
            clipboardProbe.paste()
            if (clipboardProbe.text !== "before")
                skip("this platform has no clipboard")
            sheet = settingsComponent.createObject(top)
            sheet.open()
            tryCompare(sheet, "opened", true)
            const field = child("settingInput_" + data.tag)
            typeInto(field, "skcopyme19")
            compare(field.text, "skcopyme19")
            field.selectAll()
            field.copy()
            field.cut()
            field.forceActiveFocus()
            field.selectAll()
            keySequence(StandardKey.Copy)
            keySequence(StandardKey.Cut)
            compare(field.text, "skcopyme19")
            clipboardProbe.text = ""
            clipboardProbe.paste()
            compare(clipboardProbe.text, "before")
        }

        // The quick-ask shortcut row: hidden where the desktop offers no global shortcuts (no
        // portal, or a portal without them); shown where it does, asking the desktop to bind the
        // shortcut and saying what came of it.
        function test_quickAskShortcutRow_data() {
            return [
                { tag: "no portal", desktop: "none", shown: false },
                { tag: "portal without global shortcuts", desktop: "unavailable", shown: false },
                { tag: "bound", desktop: "available", shown: true, trigger: "Ctrl+Alt+Space",
                  status: "The shortcut is Ctrl+Alt+Space." },
                { tag: "bound, keys not told", desktop: "available", shown: true, trigger: "",
                  status: "The shortcut is set." },
                { tag: "cancelled", desktop: "available", shown: true, refused: "No shortcut was set.",
                  status: "No shortcut was set." },
            ]
        }
        function test_quickAskShortcutRow(data) {
            SheetsHelper.useGlobalShortcuts(data.desktop)
            sheet = settingsComponent.createObject(top)
            sheet.open()
            tryCompare(sheet, "opened", true)
            const row = child("quickAskShortcutRow")
            compare(row.visible, data.shown)
            compare(child("quickAskShortcutStatus").visible, false)
            if (!data.shown) {
                compare(SheetsHelper.shortcutRegistrations().length, 0)
                return
            }
            const button = child("quickAskShortcutButton")
            compare(button.Accessible.name, "Set a keyboard shortcut for the quick-ask window")
            button.forceActiveFocus()
            keyClick(Qt.Key_Space)
            const asked = SheetsHelper.shortcutRegistrations()
            compare(asked.length, 1)
            compare(asked[0].id, "quick-ask")
            compare(asked[0].description, "Open the Quillmate quick-ask window")
            compare(asked[0].preferredTrigger, "CTRL+ALT+space")
            // While the desktop asks the user, a second request cannot be made.
            verify(!button.enabled)
            if (data.refused !== undefined)
                SheetsHelper.refuseShortcut(data.refused)
            else
                SheetsHelper.answerShortcut(data.trigger)
            tryCompare(child("quickAskShortcutStatus"), "text", data.status)
            verify(child("quickAskShortcutStatus").visible)
            verify(button.enabled)
        }
    }
}
