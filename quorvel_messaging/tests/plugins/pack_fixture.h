/*
 * Supplies one valid plug-in pack as a JSON value that tests copy and alter, and the step that
 * turns a value back into bytes for the parser. The literal is parsed anew on each call, so a
 * change made by one test does not reach another. Tests address rules by array position, such as
 * buttons[2] for the pay link, so reordering the literal changes what they alter.
 */
#pragma once

// The bills pack of the plug-in tests, and ways to change it.

#include "stelvane_base/json.h"

namespace quorvel::plugin_tests {

// The parts refer to each other: the row and the copy button read the tag "due", "late" needs
// "due" to be tagged, "tobills" moves to the key "paid", and the incoming rule waits for the
// toggle "quiet".
inline stelvane::Json billsPackJson()
{
    return stelvane::Json::parse(R"pack({
  "format": "quorvel-plugin/1",
  "id": "bills",
  "version": "1.2.0",
  "name": "Bills",
  "tagline": "Bills in a tab",
  "symbol": "receipt",
  "hue": "amber",
  "shelf": "organise",
  "labels": ["bills"],
  "permissions": ["sort", "copy", "move", "markread", "mute", "links"],
  "links": ["https://bills.example.com/pay"],
  "settings": [
    {"type": "toggle", "key": "quiet", "label": "Quiet bills", "default": false},
    {"type": "words", "key": "mine", "label": "My billers"}
  ],
  "rules": {
    "tags": [
      {"tag": "due", "any": ["amount {amount} due", "bill due"], "detail": {"from": "token"}},
      {"tag": "mine", "wordsFrom": "mine", "detail": {"from": "match"}},
      {"tag": "late", "when": {"tagged": ["due"]}, "all": ["overdue"]}
    ],
    "sections": [
      {"key": "paid", "label": "Bills", "icon": "receipt", "kind": "tab", "leavesMain": true,
       "takes": {"tagged": ["due"]},
       "row": {"value": "{tag:due}", "caption": "Due: {tag:due}", "end": "copyamt"}}
    ],
    "buttons": [
      {"id": "copyamt", "label": "Copy amount", "icon": "copy", "slots": ["row", "conversation.header"],
       "do": "copy", "text": "{tag:due}", "say": "Amount copied"},
      {"id": "tobills", "label": "To Bills", "icon": "folder-input", "slots": ["list.conversation.menu"],
       "do": "move", "to": "paid"},
      {"id": "pay", "label": "Pay", "icon": "link", "slots": ["conversation.message.menu"],
       "do": "link", "url": "https://bills.example.com/pay"},
      {"id": "hello", "label": "Hello", "icon": "info", "slots": ["conversation.header"], "do": "say", "text": "Hi"}
    ],
    "incoming": [
      {"in": "paid", "do": ["mute"], "setting": "quiet"}
    ]
  }
})pack");
}

inline QByteArray bytesOf(const stelvane::Json &j) { return stelvane::dumpJson(j); }

} // namespace quorvel::plugin_tests
