#ifndef TESTS_PLATFORM_QUARTO_XML_ORACLE_H
#define TESTS_PLATFORM_QUARTO_XML_ORACLE_H

// libxml2's xmlTextReader as the reference for what a document holds, and
// tag maps built from a document's own vocabulary so that the reader under
// test reports names the tests can recover.

#include <libxml/xmlreader.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/quarto/quarto.h"

namespace quarto_test {

struct OracleAttribute {
  std::string uri;  // empty: no namespace
  std::string local;
  std::string value;  // UTF-8
};

struct OracleEvent {
  enum Kind { kStart, kEnd, kText } kind;
  std::string uri;
  std::string local;
  std::vector<OracleAttribute> attributes;
  std::string text;  // UTF-8; character data between two tags, joined
};

inline std::string Str(const xmlChar* s) { return s == nullptr ? "" : reinterpret_cast<const char*>(s); }

inline bool OnlyWhiteSpace(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The start tags, end tags (an empty-element tag gives both), attributes
// (namespace declarations left out) and character data other than white
// space, as libxml2 reports them. False when libxml2 refuses the document.
inline bool OracleEvents(const std::string& xml, std::vector<OracleEvent>* events) {
  xmlTextReaderPtr r = xmlReaderForMemory(xml.data(), int(xml.size()), nullptr, nullptr,
                                          XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR |
                                              XML_PARSE_NOWARNING);
  if (r == nullptr) return false;
  std::string text;
  auto flush = [&] {
    if (!OnlyWhiteSpace(text)) events->push_back({OracleEvent::kText, "", "", {}, text});
    text.clear();
  };
  int ret;
  while ((ret = xmlTextReaderRead(r)) == 1) {
    switch (xmlTextReaderNodeType(r)) {
      case XML_READER_TYPE_ELEMENT: {
        flush();
        OracleEvent e{OracleEvent::kStart, Str(xmlTextReaderConstNamespaceUri(r)),
                      Str(xmlTextReaderConstLocalName(r)), {}, ""};
        bool empty = xmlTextReaderIsEmptyElement(r) == 1;
        while (xmlTextReaderMoveToNextAttribute(r) == 1) {
          std::string uri = Str(xmlTextReaderConstNamespaceUri(r));
          if (uri == "http://www.w3.org/2000/xmlns/") continue;
          e.attributes.push_back({uri, Str(xmlTextReaderConstLocalName(r)), Str(xmlTextReaderConstValue(r))});
        }
        xmlTextReaderMoveToElement(r);
        events->push_back(e);
        if (empty) events->push_back({OracleEvent::kEnd, e.uri, e.local, {}, ""});
        break;
      }
      case XML_READER_TYPE_END_ELEMENT:
        flush();
        events->push_back({OracleEvent::kEnd, Str(xmlTextReaderConstNamespaceUri(r)),
                           Str(xmlTextReaderConstLocalName(r)), {}, ""});
        break;
      case XML_READER_TYPE_TEXT:
      case XML_READER_TYPE_CDATA:
      case XML_READER_TYPE_WHITESPACE:
      case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        text += Str(xmlTextReaderConstValue(r));
        break;
      default:  // comments and PIs join the data around them
        break;
    }
  }
  xmlFreeTextReader(r);
  return ret == 0;
}

// One tag map per namespace the document's elements use, holding every
// local name used in it; namespace numbers from 1001 on.
class Vocabulary {
 public:
  explicit Vocabulary(const std::vector<OracleEvent>& events) {
    std::map<std::string, std::vector<std::string>> names;
    for (const OracleEvent& e : events) {
      if (e.kind == OracleEvent::kStart && !e.uri.empty()) names[e.uri].push_back(e.local);
      for (const OracleAttribute& a : e.attributes) {
        if (!a.uri.empty()) names[a.uri];  // attribute namespaces get a number too
      }
    }
    for (auto& [uri, list] : names) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
      Namespace& ns = namespaces_.emplace_back();
      ns.uri = uri;
      ns.number = 1001 + uint32_t(namespaces_.size() - 1);
      ns.names = list;
      uint32_t base = uint32_t(namespaces_.size() - 1) * 3000 + 1;
      for (size_t i = 0; i < ns.names.size(); ++i) {
        ns.table.push_back({base + uint32_t(i), ns.names[i].c_str()});
        names_[base + uint32_t(i)] = "{" + uri + "}" + ns.names[i];
      }
    }
  }

  // Registers every map; false when one is refused.
  bool Register(XmlReader* reader) const {
    for (const Namespace& ns : namespaces_) {
      if (UTXMLAddTagMap(reader, ns.uri.c_str(), ns.number, ns.number, ns.table.data(),
                         uint32_t(ns.table.size())) != kXmlOk) {
        return false;
      }
    }
    return true;
  }

  // "{uri}local" for a TagId of the maps; "{?}?" for an unknown element.
  std::string Name(uint32_t tagId) const {
    auto it = names_.find(tagId);
    return it == names_.end() ? "{?}?" : it->second;
  }
  static std::string Name(const OracleEvent& e) { return e.uri.empty() ? "{?}?" : "{" + e.uri + "}" + e.local; }

  struct Namespace {
    std::string uri;
    uint32_t number;
    std::vector<std::string> names;
    std::vector<TagMapEntry> table;
  };
  const std::deque<Namespace>& namespaces() const { return namespaces_; }

 private:
  std::deque<Namespace> namespaces_;  // stable addresses for the maps' names
  std::map<uint32_t, std::string> names_;
};

}  // namespace quarto_test

#endif
