// Search and highlight in the HTML control's document, run as page script. Positions are
// character offsets into the body's text (its text nodes in document order), so the marks,
// which only wrap text, never move them. Matching ignores case, as the document's own text
// search did.
#include "framework/text.h"
#include "ui/rich/html_control.h"

#include <string>

namespace {

// The helpers every search script starts with: the body's text nodes with their offsets, the
// matches of a text, and selecting one of them.
const char *const kSearchLibrary = R"JS(
var aurNodes=function(){var r=[],o=0;if(!document.body)return r;
 var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT,null);
 for(var n=w.nextNode();n;n=w.nextNode()){r.push({n:n,o:o});o+=n.data.length;}return r;};
var aurText=function(ns){return ns.map(function(e){return e.n.data;}).join('');};
var aurMatches=function(ns,t){var s=aurText(ns).toLowerCase(),q=t.toLowerCase(),r=[];
 if(!q.length)return r;for(var i=s.indexOf(q);i>=0;i=s.indexOf(q,i+1))r.push(i);return r;};
var aurPoint=function(ns,off,end){for(var i=0;i<ns.length;i++){var e=ns[i],z=e.o+e.n.data.length;
 if(end?(off>e.o&&off<=z):(off>=e.o&&off<z))return{n:e.n,k:off-e.o};}
 return ns.length?{n:ns[ns.length-1].n,k:ns[ns.length-1].n.data.length}:null;};
var aurOffsetOf=function(ns,node,k){for(var i=0;i<ns.length;i++)if(ns[i].n===node)return ns[i].o+k;
 if(!node)return 0;var r=document.createRange();r.setStart(document.body,0);try{r.setEnd(node,k);}catch(e){return 0;}
 return r.toString().length;};
var aurSaveSelection=function(){var s=getSelection();if(!s.rangeCount)return null;var ns=aurNodes(),r=s.getRangeAt(0);
 return{a:aurOffsetOf(ns,r.startContainer,r.startOffset),b:aurOffsetOf(ns,r.endContainer,r.endOffset)};};
var aurRestoreSelection=function(v){if(!v)return;var ns=aurNodes(),a=aurPoint(ns,v.a,false),b=aurPoint(ns,v.b,v.b>v.a);
 if(!a||!b)return;var r=document.createRange();r.setStart(a.n,a.k);r.setEnd(b.n,b.k);var s=getSelection();
 s.removeAllRanges();s.addRange(r);};
)JS";

std::string Literal(const aur::tstring &text)
{
  return aur::html::JsStringLiteral(aur::WideToUtf8String(text));
}

} // namespace

void CAurHTML::FindNext(const aur::tstring &text)
{
  Find(text, +1, true);
}

void CAurHTML::FindPrevious(const aur::tstring &text)
{
  Find(text, -1, true);
}

void CAurHTML::Find(const aur::tstring &text, int direction, bool wrap)
{
  if (text != m_findText) {
    m_findText = text;
    m_findBookmark = -1;
    if (!text.empty())
      HighlightAll(text);
  }
  if (text.empty()) {
    m_findText.clear();
    m_findBookmark = -1;
    RemoveHighlights();
    return;
  }
  if (!m_view)
    return;
  // The match after (or before) the last one; with wrap, once more over the whole body.
  const std::string script =
      std::string("(function(){") + kSearchLibrary + "var ns=aurNodes(),t=" + Literal(text) +
      ",m=aurMatches(ns,t),b=" + std::to_string(m_findBookmark) + ",d=" + std::to_string(direction) +
      ",w=" + (wrap ? "true" : "false") +
      ",n=t.length,pick=-1;"
      "var choose=function(b){if(d>0){for(var i=0;i<m.length;i++)if(b<0||m[i]>b)return m[i];}"
      "else{for(var j=m.length-1;j>=0;j--)if(b<0||m[j]+n<=b)return m[j];}return -1;};"
      "pick=choose(b);if(pick<0&&w&&b>=0)pick=choose(-1);if(pick<0)return -1;"
      "var s=aurPoint(ns,pick),e=aurPoint(ns,pick+n,true),r=document.createRange();"
      "r.setStart(s.n,s.k);r.setEnd(e.n,e.k);var sel=window.getSelection();"
      "sel.removeAllRanges();sel.addRange(r);"
      "var el=s.n.parentElement;if(el&&el.scrollIntoView)el.scrollIntoView(d>0);"
      "return pick;})()";
  const std::optional<std::string> answer = Script(script);
  if (!answer)
    return;
  const long found = std::strtol(answer->c_str(), nullptr, 10);
  if (found >= 0)
    m_findBookmark = found;
  else if (wrap && m_findBookmark >= 0)
    m_findBookmark = -1; // the wrap found nothing either
}

void CAurHTML::HighlightAll(const aur::tstring &text)
{
  RemoveHighlights();
  if (text.empty() || !m_view)
    return;
  // Every match from the selection on, each inside one text node, wrapped in a mark. The list
  // of matches is made first, so the loop ends whatever the marking does.
  const std::string script =
      std::string("(function(){") + kSearchLibrary + "var ns=aurNodes(),t=" + Literal(text) +
      ",m=aurMatches(ns,t),n=t.length,sel=window.getSelection(),from=0;"
      "if(sel&&sel.rangeCount)from=aurOffsetOf(ns,sel.getRangeAt(0).startContainer,sel.getRangeAt(0)."
      "startOffset);"
      "var done=0;for(var i=m.length-1;i>=0;i--){if(m[i]<from)break;var "
      "s=aurPoint(ns,m[i]),e=aurPoint(ns,m[i]+n,true);"
      "if(!s||!e||s.n!==e.n)continue;var r=document.createRange();r.setStart(s.n,s.k);r.setEnd(e.n,e.k);"
      "var span=document.createElement('span');span.id='aur_html_hilite';"
      "span.setAttribute('style','color:black; background-color:yellow');"
      "try{r.surroundContents(span);done++;}catch(x){}}return done;})()";
  Script(script);
}

void CAurHTML::RemoveHighlights()
{
  if (!m_view)
    return;
  // Unwrapping moves the marked text, which would drop a selection inside it: the selection is
  // kept as text offsets and put back.
  Script(std::string("(function(){") + kSearchLibrary +
         "var keep=aurSaveSelection(),k=0;document.querySelectorAll('span').forEach(function(m){"
         "if(m.id!=='aur_html_hilite')return;var p=m.parentNode;"
         "while(m.firstChild)p.insertBefore(m.firstChild,m);p.removeChild(m);p.normalize();k++;});"
         "if(k)aurRestoreSelection(keep);return k;})()");
}

int CAurHTML::CountHighlights()
{
  const std::optional<std::string> answer =
      Script("document.querySelectorAll('span#aur_html_hilite').length");
  return answer ? std::atoi(answer->c_str()) : 0;
}
