/*
 * Turns XML layout text into a tree of controls. Create reads the file through the resource
 * manager and hands the text to CreateFromString, which resets the builder's per-run state and
 * parses it with pugixml. A Window root is read as window attributes, fonts, defaults and styles
 * plus exactly one root control, following Include files recursively; any other root element is
 * built as the control itself. ParseControl builds each element depth-first, and Fail keeps only
 * the first message, so the error names the innermost failure.
 */
#include "ui/dialogbuilder.h"

#include <functional>
#include <map>
#include <pugixml.hpp>

#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/controlfactory.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/list.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/scrollbar.h"
#include "ui/uiutil.h"

namespace ui {

namespace {

// Include files may nest this many levels; a file that includes itself fails instead of recursing
// without end.
constexpr int kMaxIncludeDepth = 8;
// Bounds ParseControl's recursion so deeply nested XML ends in an error rather than exhausting the
// stack.
constexpr int kMaxControlDepth = 200;

template <typename T>
CControlUI* Make() {
  return new T;
}

// Built on first use and never destroyed; std::less<> lets find take a string_view without making
// a std::string.
const std::map<std::string, CControlUI* (*)(), std::less<>>& BuiltinTable() {
  static const auto* table = new std::map<std::string, CControlUI* (*)(), std::less<>>{
      {"Control", &Make<CControlUI>},
      {"Container", &Make<CContainerUI>},
      {"VerticalLayout", &Make<CVerticalLayoutUI>},
      {"HorizontalLayout", &Make<CHorizontalLayoutUI>},
      {"TabLayout", &Make<CTabLayoutUI>},
      {"TileLayout", &Make<CTileLayoutUI>},
      {"Label", &Make<CLabelUI>},
      {"Text", &Make<CTextUI>},
      {"Button", &Make<CButtonUI>},
      {"Option", &Make<COptionUI>},
      {"CheckBox", &Make<CCheckBoxUI>},
      {"Progress", &Make<CProgressUI>},
      {"Edit", &Make<CEditUI>},
      {"RichEdit", &Make<CRichEditUI>},
      {"Combo", &Make<CComboUI>},
      {"List", &Make<CListUI>},
      {"ListHeader", &Make<CListHeaderUI>},
      {"ListHeaderItem", &Make<CListHeaderItemUI>},
      {"ListLabelElement", &Make<CListLabelElementUI>},
      {"ListContainerElement", &Make<CListContainerElementUI>},
      {"ScrollBar", &Make<CScrollBarUI>},
  };
  return *table;
}

// Prepends each element name walking up to the document node: a Button inside VerticalLayout
// inside Window gives "/Window/VerticalLayout/Button".
std::string PathOf(const pugi::xml_node& node) {
  std::string path;
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
    path = "/" + std::string(n.name()) + path;
  return path;
}

}  // namespace

CControlUI* CDialogBuilder::CreateBuiltin(std::string_view element) {
  const auto& table = BuiltinTable();
  auto it = table.find(element);
  return it == table.end() ? nullptr : it->second();
}

bool CDialogBuilder::Fail(const std::string& what, const pugi::xml_node& node) {
  if (error_ && error_->empty())
    *error_ = file_ + ": " + what + (node ? " (element " + PathOf(node) + ")" : "");
  return false;
}

CControlUI* CDialogBuilder::Create(std::string_view file, CPaintManagerUI* manager,
                                   std::string* error, CreateCallback callback) {
  std::string xml;
  if (!CResourceManager::GetInstance().ReadFile(file, &xml)) {
    if (error)
      *error = std::string(file) + ": file not found";
    return nullptr;
  }
  return CreateFromString(xml, file, manager, error, std::move(callback));
}

CControlUI* CDialogBuilder::CreateFromString(std::string_view xml, std::string_view file_label,
                                             CPaintManagerUI* manager, std::string* error,
                                             CreateCallback callback) {
  std::string scratch;
  file_ = std::string(file_label);
  error_ = error ? error : &scratch;
  // Cleared first because Fail writes only into an empty string; a message left in the caller's
  // string would block every new one.
  error_->clear();
  callback_ = std::move(callback);
  root_ = nullptr;
  // Resetting root and depth lets one builder object be reused for another layout.
  control_depth_ = 0;

  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    *error_ = file_ + ": not well-formed XML at offset " + std::to_string(parsed.offset) + ": " +
              parsed.description();
    return nullptr;
  }
  pugi::xml_node root = doc.document_element();
  if (!root) {
    *error_ = file_ + ": no root element";
    return nullptr;
  }
  // Only the root's name is compared case-insensitively; the names below are matched exactly.
  if (EqualsNoCase(root.name(), "Window")) {
    if (manager)
      for (pugi::xml_attribute a : root.attributes())
        manager->SetWindowAttribute(a.name(), a.value());
    if (!ParseWindowChildren(root, manager, 0)) {
      // A root control built before a later child failed is deleted here, since nothing else holds
      // it yet.
      delete root_;
      root_ = nullptr;
      return nullptr;
    }
  } else {
    root_ = ParseControl(root, manager);
  }
  // A Window holding only fonts and styles builds no control; this names that case without
  // overwriting a more specific message.
  if (!root_ && error_->empty())
    *error_ = file_ + ": no control in the layout";
  return root_;
}

bool CDialogBuilder::ParseWindowChildren(const pugi::xml_node& node, CPaintManagerUI* manager,
                                         int depth) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element)
      continue;
    std::string_view name = child.name();
    if (name == "Include") {
      std::string source = child.attribute("source").value();
      if (source.empty())
        return Fail("Include without source", child);
      if (depth >= kMaxIncludeDepth)
        return Fail("Include nested too deeply", child);
      std::string xml;
      if (!CResourceManager::GetInstance().ReadFile(source, &xml))
        return Fail("included file not found: " + source, child);
      pugi::xml_document doc;
      pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
      if (!parsed)
        return Fail("included file " + source + " is not well-formed XML: " + parsed.description(),
                    child);
      // file_ is swapped so errors inside the included file name that file, and restored before
      // the result is checked so later errors name the outer file again.
      std::string outer = file_;
      file_ = source;
      // The included root's name is not checked: its children are read as window children, so a
      // control in it becomes the window's root.
      bool ok = ParseWindowChildren(doc.document_element(), manager, depth + 1);
      file_ = outer;
      if (!ok)
        return false;
    } else if (name == "Font") {
      if (!manager)
        continue;
      // A missing id gives -1, a missing size 12, a missing name Arial; a size outside 1..500
      // fails the layout.
      int id = child.attribute("id").as_int(-1);
      std::string face = child.attribute("name").value();
      int size = child.attribute("size").as_int(12);
      if (face.empty())
        face = "Arial";
      if (size <= 0 || size > 500)
        return Fail("font size out of range", child);
      manager->AddFont(id, face, size, ParseBool(child.attribute("bold").value()),
                       ParseBool(child.attribute("underline").value()),
                       ParseBool(child.attribute("italic").value()),
                       ParseBool(child.attribute("default").value()));
    } else if (name == "Default") {
      if (manager)
        manager->AddDefaultAttributeList(child.attribute("name").value(),
                                         child.attribute("value").value());
    } else if (name == "Style") {
      if (manager)
        manager->AddStyle(child.attribute("name").value(), child.attribute("value").value());
    } else if (name == "Image" || name == "Attribute" || name == "MultiLanguage") {
      // Not needed: images load on first use, texts come from the language table.
    } else {
      // A second control is refused, so the first root is not replaced.
      if (root_)
        return Fail("a window holds only one root control", child);
      root_ = ParseControl(child, manager);
      if (!root_)
        return false;
    }
  }
  return true;
}

CControlUI* CDialogBuilder::ParseControl(const pugi::xml_node& node, CPaintManagerUI* manager) {
  // The counter is lowered again on this early return, so it matches the real nesting before the
  // guard takes over.
  if (++control_depth_ > kMaxControlDepth) {
    --control_depth_;
    Fail("controls nested too deeply", node);
    return nullptr;
  }
  struct DepthGuard {
    int* depth;
    ~DepthGuard() { --*depth; }
  } guard{&control_depth_};

  std::string_view element = node.name();
  // Lookup order is the built-in table, then the factory (element Slider asks for CSliderUI), then
  // the caller's callback.
  CControlUI* control = CreateBuiltin(element);
  if (!control)
    control = CControlFactory::GetInstance()->CreateControl("C" + std::string(element) + "UI");
  if (!control && callback_)
    control = callback_(element);
  if (!control) {
    Fail("unknown control class '" + std::string(element) + "'", node);
    return nullptr;
  }
  if (manager) {
    // Defaults registered for the element name are applied before the element's own attributes,
    // which therefore override them.
    control->SetManager(manager, nullptr, false);
    std::string defaults = manager->GetDefaultAttributeList(element);
    if (!defaults.empty())
      control->ApplyAttributeList(defaults);
  }
  for (pugi::xml_attribute a : node.attributes())
    control->SetAttribute(a.name(), a.value());

  // Only controls answering the "Container" interface may hold child elements.
  auto* container = static_cast<CContainerUI*>(control->GetInterface("Container"));
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element)
      continue;
    if (!container) {
      Fail("'" + std::string(element) + "' cannot hold controls", child);
      delete control;
      return nullptr;
    }
    CControlUI* c = ParseControl(child, manager);
    if (!c) {
      // Each level deletes its own control on the way up, so the caller receives null and no
      // partial tree.
      delete control;
      return nullptr;
    }
    container->Add(c);
  }
  return control;
}

}  // namespace ui
