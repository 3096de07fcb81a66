/*
 * Runs WebKit views on one GTK thread and lets the window side use them through CHtmlEngineView.
 * Calls are queued to that thread with Invoke, or with Ask when an answer is awaited for a limited
 * time. In return, signal handlers put events and painted frames into the view's shared state
 * under its mutex and post a message to the owner, which collects them with TakeEvents and
 * CopyFrame. Navigations that need the owner's consent and calls from page scripts are parked
 * under a number until Decide or ReplyExternal answers. GTK and WebKit objects are touched on the
 * GTK thread alone.
 */
#include "ui/rich/html_engine.h"

#include "platform/gdi/printers.h"
#include "platform/kernel/utf.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

// GTK and WebKit after the window headers: their macros do not clash with ours this way.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace aur::html {

// --- The shared state of one view: the GTK side's objects and what the UI side reads.

class CEngineViewState
{
public:
  // Weak, so the state does not keep itself alive. A print job takes a copy and can tell later
  // whether the view is still there.
  std::weak_ptr<CEngineViewState> self;
  // Cleared under the mutex when the view object goes; from then on nothing is posted to the
  // window.
  HWND owner = nullptr;
  UINT message = 0;

  // GTK thread only.
  GtkWidget *window = nullptr;
  // Null until CreateOnGtk has run and again after DestroyView, so queued work tests it before
  // use.
  WebKitWebView *view = nullptr;
  WebKitUserContentManager *content = nullptr; // the view's, which holds it
  // Navigations waiting for Decide, each holding a reference. Numbers count up and are not reused,
  // so a late answer cannot reach a different navigation.
  std::map<uint64_t, WebKitPolicyDecision *> decisions;
  uint64_t nextDecision = 1;
  // Calls of page scripts to the external object waiting for the host's answer.
  std::map<uint64_t, WebKitScriptMessageReply *> replies;
  uint64_t nextReply = 1;
  // Loads the host started itself whose policy question is still to come. OnDecidePolicy lets one
  // pass for each count instead of asking the host.
  int ownLoads = 0;
  // True while a RenderNow waits in the idle queue, so that further damage adds no second one.
  bool renderQueued = false;
  bool destroyed = false;
  bool externalEnabled = false;
  // The history state last reported. UpdateHistory compares with it, so the owner gets an event on
  // a change and not on every load.
  bool canBack = false;
  bool canForward = false;
  // Scripts sent and not answered yet: while one hangs (a page in an endless loop), the next
  // question is not asked at all.
  std::atomic<int> scriptsOutstanding{0};

  // Shared under mutex.
  mutable std::mutex mutex;
  std::deque<EngineEvent> events;
  // True from the post until TakeEvents. Three events reported in between make one message, and
  // all three are taken together.
  bool notifyPending = false;
  Frame frame;
  // Copies for the window side, which may not ask WebKit from its own thread.
  std::string uri;
  std::string title;
  bool sharedCanBack = false;
  bool sharedCanForward = false;

  // Takes the mutex itself, and the mutex is not recursive: a caller must have released it first,
  // as OnTitle and UpdateHistory do with their inner scopes.
  void Report(EngineEvent event)
  {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    NotifyLocked();
  }
  // One message in flight at a time: the owner takes everything queued when it comes.
  void NotifyLocked()
  {
    if (notifyPending || !owner)
      return;
    notifyPending = true;
    ::PostMessageW(owner, message, 0, 0);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

// --- The GTK thread

class CEngine
{
public:
  static CEngine &Instance()
  {
    static CEngine *engine = new CEngine; // left at exit: the GTK thread may still run
    return *engine;
  }

  // Starts the GTK thread on the first call and waits for its verdict. A failed or stopped engine
  // is not tried again: any state other than kUnknown and kRunning answers false at once.
  bool Start()
  {
    std::unique_lock lock(m_mutex);
    if (m_state == State::kRunning)
      return true;
    if (m_state != State::kUnknown)
      return false;
    // No thread is made when AUR_HEADLESS is exactly "1" or when DISPLAY is unset or empty.
    const char *headless = std::getenv("AUR_HEADLESS");
    const char *display = std::getenv("DISPLAY");
    if ((headless && std::strcmp(headless, "1") == 0) || !display || !*display) {
      m_state = State::kFailed;
      return false;
    }
    m_state = State::kStarting;
    m_thread = std::thread([this] { Run(); });
    // The wait releases the mutex, which Run needs in order to set the state.
    m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_state != State::kStarting; });
    if (m_state == State::kStarting)
      m_state = State::kFailed; // the thread will find it so and end
    // A thread that missed the 20 seconds may still be inside GTK's start, so it is let go rather
    // than joined.
    if (m_state != State::kRunning) {
      lock.unlock();
      if (m_thread.joinable())
        m_thread.detach();
      return false;
    }
    // The static's initialiser runs once, at the first successful start, so the exit handler is
    // registered a single time.
    static bool registered = (std::atexit([] { CEngine::Instance().Shutdown(); }), true);
    (void)registered;
    return true;
  }

  bool Running()
  {
    std::lock_guard lock(m_mutex);
    return m_state == State::kRunning;
  }

  // Queues the function to the GTK thread; false when the engine does not run.
  bool Invoke(std::function<void()> function)
  {
    // Held while queuing, so Shutdown cannot stop the engine between the test and the call. On the
    // GTK thread itself GLib runs the function at once, still under this mutex, so code running
    // there must not queue through here a function that takes it again.
    std::lock_guard lock(m_mutex);
    if (m_state != State::kRunning)
      return false;
    // The function lives on the heap until GLib calls the destroy notice, which comes after it has
    // run or when its source is dropped.
    auto *heap = new std::function<void()>(std::move(function));
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()> *>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
    return true;
  }

  // Runs the function on the GTK thread and waits for the answer it gives through the
  // callback it receives, at most waitMs.
  template <class R> std::optional<R> Ask(std::function<void(std::function<void(R)>)> function, int waitMs)
  {
    // Shared by the waiting caller and the queued function: after a timeout the caller is gone,
    // but a late answer still has somewhere valid to go.
    struct Answer
    {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<R> value;
    };
    auto answer = std::make_shared<Answer>();
    const bool queued = Invoke([answer, function = std::move(function)] {
      function([answer](R value) {
        std::lock_guard lock(answer->mutex);
        // The first answer stands; a second one changes nothing.
        if (!answer->value)
          answer->value = std::move(value);
        answer->done.notify_all();
      });
    });
    if (!queued)
      return std::nullopt;
    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer that arrived before the wait began. When the time runs out
    // the value is still empty, and the caller gets nullopt.
    answer->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return answer->value.has_value(); });
    return answer->value;
  }

  // Tears the views down and ends the GTK thread. The work has to be queued while the state is
  // still kRunning, because Invoke refuses everything once it is kStopped.
  void Shutdown()
  {
    {
      std::lock_guard lock(m_mutex);
      if (m_state != State::kRunning)
        return;
    }
    // Shared, because the wait below may give up before the queued function fulfils it.
    auto finished = std::make_shared<std::promise<void>>();
    Invoke([this, finished] {
      for (CEngineViewState *view : std::set<CEngineViewState *>(m_views))
        DestroyView(view);
      m_views.clear();
      // A moment for the web processes to hear that their views are gone.
      g_timeout_add(
          250,
          [](gpointer data) -> gboolean {
            auto *self = static_cast<CEngine *>(data);
            g_main_loop_quit(self->m_loop);
            return G_SOURCE_REMOVE;
          },
          this);
      finished->set_value();
    });
    {
      std::lock_guard lock(m_mutex);
      m_state = State::kStopped;
    }
    // Two separate waits: first for the views to be gone, then for the loop, which quits 250 ms
    // later. A thread that has not ended by then is detached, so that a stuck page cannot hold up
    // the exit of the process.
    finished->get_future().wait_for(std::chrono::milliseconds(kAnswerWaitMs));
    if (m_thread.joinable()) {
      if (m_threadDone.get_future().wait_for(std::chrono::milliseconds(kAnswerWaitMs)) ==
          std::future_status::ready)
        m_thread.join();
      else
        m_thread.detach();
    }
  }

  WebKitWebContext *Context() const { return m_webContext; }
  WebKitSettings *Settings() const { return m_settings; }
  // The pointers do not own their states. A state is entered in CreateOnGtk and removed by the
  // view's destructor, both on the GTK thread.
  std::set<CEngineViewState *> &Views() { return m_views; }

  // Runs on the GTK thread and may be reached twice, from Shutdown and from the view's destructor;
  // the second call does nothing.
  static void DestroyView(CEngineViewState *state)
  {
    if (state->destroyed)
      return;
    state->destroyed = true;
    for (auto &[id, decision] : state->decisions) {
      // Parked navigations are refused before their references go, so none of them proceeds after
      // its host has left.
      webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
    }
    state->decisions.clear();
    for (auto &[id, reply] : state->replies) {
      // Without an answer the page's promise would stay pending; the error rejects it.
      webkit_script_message_reply_return_error_message(reply, "The page's host has gone.");
      webkit_script_message_reply_unref(reply);
    }
    state->replies.clear();
    // The handlers carry the raw state pointer, so they are disconnected before the widgets are
    // destroyed and can emit anything more.
    if (state->view)
      g_signal_handlers_disconnect_matched(state->view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, state);
    if (state->window) {
      g_signal_handlers_disconnect_matched(state->window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, state);
      // Destroying the window destroys the web view inside it, so both pointers are cleared below.
      gtk_widget_destroy(state->window);
    }
    state->window = nullptr;
    state->view = nullptr;
  }

private:
  // Goes from kUnknown to kStarting, then to kRunning or kFailed; kRunning ends in kStopped.
  // Without a display it goes straight to kFailed.
  enum class State
  {
    kUnknown,
    kStarting,
    kRunning,
    kFailed,
    kStopped,
  };

  void Run()
  {
    // Must come before GTK's start. SendFocus calls X11 functions of GDK, which need this backend.
    gdk_set_allowed_backends("x11");
    // The checking form returns false when the display cannot be opened; gtk_init would end the
    // process.
    const bool ok = gtk_init_check(nullptr, nullptr);
    if (ok) {
      m_context = g_main_context_default();
      // This also makes the thread the owner of the default context. A call to Invoke from another
      // thread is therefore queued here even before the loop runs, and not executed by the caller.
      g_main_context_push_thread_default(m_context);
      m_loop = g_main_loop_new(m_context, FALSE);
      // A context of our own: the default one is released by an exit handler on whatever thread
      // ends the process, which the engine refuses.
      m_webContext = webkit_web_context_new();
      m_settings = webkit_settings_new();
      // Software GL costs many times the CPU of plain software painting.
      webkit_settings_set_hardware_acceleration_policy(m_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      // Pages must not open windows or reach local files beyond their own.
      webkit_settings_set_javascript_can_open_windows_automatically(m_settings, FALSE);
      webkit_settings_set_allow_file_access_from_file_urls(m_settings, FALSE);
      webkit_settings_set_allow_universal_access_from_file_urls(m_settings, FALSE);
      webkit_settings_set_enable_developer_extras(m_settings, FALSE);
      RegisterResourceScheme();
    }
    {
      std::lock_guard lock(m_mutex);
      // Start may have given up meanwhile and set kFailed. The thread then keeps that state and
      // ends without running the loop.
      if (m_state == State::kStarting)
        m_state = ok ? State::kRunning : State::kFailed;
      m_changed.notify_all();
      if (m_state != State::kRunning) {
        m_threadDone.set_value();
        return;
      }
    }
    g_main_loop_run(m_loop);
    // Whatever was queued after the stop is dropped here, on this thread.
    while (g_main_context_iteration(m_context, FALSE)) {
    }
    // The last act of the thread, so a join after this signal is short.
    m_threadDone.set_value();
  }

  void RegisterResourceScheme();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  State m_state = State::kUnknown;
  std::thread m_thread;
  // Set exactly once, on whichever of the two ways Run ends.
  std::promise<void> m_threadDone;
  GMainContext *m_context = nullptr;
  GMainLoop *m_loop = nullptr;
  WebKitWebContext *m_webContext = nullptr;
  WebKitSettings *m_settings = nullptr;
  std::set<CEngineViewState *> m_views;
};

// --- Resource pages: res://<module path>/<id or name> served from the running program.

void ServeResource(WebKitURISchemeRequest *request, gpointer)
{
  const std::string path =
      webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
  const char *uri = webkit_uri_scheme_request_get_uri(request);
  std::string rest = uri ? uri : "";
  if (rest.rfind("res://", 0) == 0)
    rest = rest.substr(6);
  const size_t slash = rest.rfind('/');
  std::string module = slash == std::string::npos ? std::string() : rest.substr(0, slash);
  const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
  wchar_t own[4096] = {};
  ::GetModuleFileNameW(nullptr, own, 4095);
  std::string ownPath;
  for (const wchar_t *c = own; *c; ++c)
    ownPath += static_cast<char>(*c < 0x80 ? *c : '?');
  HRSRC found = nullptr;
  // Only the running program's own resources are served.
  if (module == ownPath && !name.empty()) {
    // A name made of digits alone is looked up by number, anything else by text: "105" asks for
    // resource 105, while "105a" asks for a resource of that name.
    bool numeric = !name.empty();
    for (char c : name)
      numeric = numeric && c >= '0' && c <= '9';
    if (numeric) {
      found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(std::atoi(name.c_str())), MAKEINTRESOURCEW(23));
    } else {
      std::wstring wide(name.begin(), name.end());
      found = ::FindResourceW(nullptr, wide.c_str(), MAKEINTRESOURCEW(23));
    }
  }
  (void)path;
  HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
  const void *bytes = loaded ? ::LockResource(loaded) : nullptr;
  // Reached for a foreign module, an unknown name or a failed load. The request has to be finished
  // in this case too, or the page would wait for it.
  if (!bytes) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such resource");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const DWORD size = ::SizeofResource(nullptr, found);
  // The stream gets its own copy, which it releases with g_free; the resource's memory belongs to
  // the program and must not be freed.
  GInputStream *stream = g_memory_input_stream_new_from_data(g_memdup2(bytes, size), size, g_free);
  webkit_uri_scheme_request_finish(request, stream, size, "text/html");
  g_object_unref(stream);
}

void CEngine::RegisterResourceScheme()
{
  // Called from Run before the engine counts as running, so the scheme is known before the first
  // view is made.
  webkit_web_context_register_uri_scheme(m_webContext, "res", ServeResource, nullptr, nullptr);
  // Pages from the program itself are trusted as local content, never as a network origin.
  webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(m_webContext),
                                                       "res");
}

// --- Rendering

gboolean RenderNow(gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  // Cleared before drawing, so that damage arising during the draw queues another frame.
  state->renderQueued = false;
  if (state->destroyed || !state->window)
    return G_SOURCE_REMOVE;
  GtkAllocation allocation{};
  gtk_widget_get_allocation(state->window, &allocation);
  // At least one pixel each way, so the surface and the frame are not empty before the window has
  // a size.
  const int width = std::max(1, allocation.width);
  const int height = std::max(1, allocation.height);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t *cr = cairo_create(surface);
  // White underneath, for the parts of a page that paint no background of their own.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  gtk_widget_draw(state->window, cr);
  cairo_destroy(cr);
  // Cairo must have finished its drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char *data8 = cairo_image_surface_get_data(surface);
  {
    std::lock_guard lock(state->mutex);
    Frame &frame = state->frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * height);
    // Rows are copied one by one because the surface's stride may exceed the row. With a width of
    // 3, 12 bytes are taken from each stride and the frame's rows follow each other without gaps.
    for (int y = 0; y < height; ++y)
      std::memcpy(frame.pixels.data() + static_cast<size_t>(y) * width,
                  data8 + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
    // The new serial is how CopyFrame tells that the caller's picture is out of date.
    ++frame.serial;
    state->NotifyLocked();
  }
  cairo_surface_destroy(surface);
  return G_SOURCE_REMOVE;
}

void QueueRender(CEngineViewState *state)
{
  if (state->renderQueued || state->destroyed)
    return;
  state->renderQueued = true;
  // Below the engine's own work so that a burst of damage becomes one frame.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, RenderNow, state, nullptr);
}

// --- Signals of a view

void UpdateShared(CEngineViewState *state)
{
  // Called on the GTK thread with a live view. WebKit gives null for a missing address or title,
  // which becomes an empty string.
  std::lock_guard lock(state->mutex);
  const char *uri = webkit_web_view_get_uri(state->view);
  state->uri = uri ? uri : "";
  const char *title = webkit_web_view_get_title(state->view);
  state->title = title ? title : "";
}

void UpdateHistory(CEngineViewState *state)
{
  const bool back = webkit_web_view_can_go_back(state->view);
  const bool forward = webkit_web_view_can_go_forward(state->view);
  {
    // The scope ends before the reports below, which take the same mutex. The shared values are
    // already new when the owner handles the event.
    std::lock_guard lock(state->mutex);
    state->sharedCanBack = back;
    state->sharedCanForward = forward;
  }
  // After the first link has been followed, back turns from false to true while forward stays
  // false: one event results, with forward 0 and enabled 1.
  if (forward != state->canForward) {
    state->canForward = forward;
    EngineEvent event;
    event.kind = EngineEvent::kCommandStateChange;
    event.forward = 1;
    event.enabled = forward;
    state->Report(std::move(event));
  }
  if (back != state->canBack) {
    state->canBack = back;
    EngineEvent event;
    event.kind = EngineEvent::kCommandStateChange;
    event.forward = 0;
    event.enabled = back;
    state->Report(std::move(event));
  }
}

// Turns WebKit's load stages into events. The shared address and title are refreshed before each
// report, so the owner reads the new ones while handling it.
void OnLoadChanged(WebKitWebView *view, WebKitLoadEvent load, gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  const char *uri = webkit_web_view_get_uri(view);
  EngineEvent event;
  event.url = uri ? uri : "";
  switch (load) {
  case WEBKIT_LOAD_STARTED:
    UpdateShared(state);
    event.kind = EngineEvent::kLoadStarted;
    state->Report(std::move(event));
    return;
  case WEBKIT_LOAD_REDIRECTED:
    // A redirect changes the address and is not reported; the commit that follows carries the
    // final address.
    UpdateShared(state);
    return;
  case WEBKIT_LOAD_COMMITTED:
    UpdateShared(state);
    event.kind = EngineEvent::kNavigateComplete;
    state->Report(std::move(event));
    UpdateHistory(state);
    return;
  case WEBKIT_LOAD_FINISHED:
    UpdateShared(state);
    event.kind = EngineEvent::kDocumentComplete;
    state->Report(std::move(event));
    // Asked again at the end, because the history may have changed since the commit.
    UpdateHistory(state);
    return;
  }
}

gboolean OnLoadFailed(WebKitWebView *, WebKitLoadEvent, gchar *uri, GError *error, gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  // A navigation refused or replaced is no error of the page.
  const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                         g_error_matches(error, WEBKIT_POLICY_ERROR,
                                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  if (!cancelled) {
    EngineEvent event;
    event.kind = EngineEvent::kNavigateError;
    event.url = uri ? uri : "";
    event.text = error && error->message ? error->message : "";
    state->Report(std::move(event));
  }
  // False leaves WebKit's default treatment of a failed load in force.
  return FALSE;
}

// Decides at once or parks the question for the host. True tells WebKit that an answer is given
// here or will follow; false leaves the default. A load by LoadHtml raises ownLoads to 1, passes
// here without an event and brings it back to 0, while a clicked link becomes a kBeforeNavigate
// event that waits for Decide.
gboolean OnDecidePolicy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                        gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  // Responses carry no navigation action, so they must leave before the cast below.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE;
  auto *navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest *request = webkit_navigation_action_get_request(action);
  const char *uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!newWindow && state->ownLoads > 0) {
    --state->ownLoads;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The navigation this belongs to has been through here already, so the owner is not asked twice.
  if (!newWindow && webkit_navigation_action_is_redirect(action))
    return FALSE;
  EngineEvent event;
  event.kind = EngineEvent::kBeforeNavigate;
  event.url = uri ? uri : "";
  event.newWindow = newWindow;
  event.userGesture = webkit_navigation_action_is_user_gesture(action);
  if (newWindow) {
    // A new window is never opened by the engine; the owner hears of it and may open it.
    webkit_policy_decision_ignore(decision);
  } else {
    event.decision = state->nextDecision++;
    // The extra reference keeps the question open after the handler returns; Decide or DestroyView
    // releases it.
    state->decisions[event.decision] = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  }
  state->Report(std::move(event));
  return TRUE;
}

gboolean OnContextMenu(WebKitWebView *, WebKitContextMenu *, GdkEvent *event, WebKitHitTestResult *,
                       gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  EngineEvent report;
  report.kind = EngineEvent::kContextMenu;
  gdouble x = 0, y = 0;
  if (event && gdk_event_get_coords(event, &x, &y)) {
    report.x = static_cast<int>(x);
    report.y = static_cast<int>(y);
  } else {
    // Without coordinates in the event the position is reported as -1, -1.
    report.x = report.y = -1;
  }
  state->Report(std::move(report));
  return TRUE; // the engine's own menu is never shown
}

void OnTitle(WebKitWebView *, GParamSpec *, gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  UpdateShared(state);
  EngineEvent event;
  event.kind = EngineEvent::kTitleChanged;
  {
    // The title is copied in a scope of its own, since Report locks the same mutex.
    std::lock_guard lock(state->mutex);
    event.text = state->title;
  }
  state->Report(std::move(event));
}

gboolean OnDamage(GtkWidget *, GdkEventExpose *, gpointer data)
{
  QueueRender(static_cast<CEngineViewState *>(data));
  // The damage is just noted; false lets other handlers see the event.
  return FALSE;
}

// Parks a script's call and hands its JSON text to the owner. Returning true promises an answer,
// which ReplyExternal gives later under the number in the event's decision field.
gboolean OnExternalMessage(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply,
                           gpointer data)
{
  auto *state = static_cast<CEngineViewState *>(data);
  if (!state->view || state->destroyed)
    return FALSE;
  // Only pages of the program itself reach the host.
  const char *uri = webkit_web_view_get_uri(state->view);
  const std::string page = uri ? uri : "";
  if (!state->externalEnabled || !(page.empty() || page == "about:blank" || page.rfind("res://", 0) == 0)) {
    webkit_script_message_reply_return_error_message(reply, "window.external is not available to this page");
    return TRUE;
  }
  char *json = value ? jsc_value_to_json(value, 0) : nullptr;
  EngineEvent event;
  event.kind = EngineEvent::kExternalCall;
  event.text = json ? json : "";
  g_free(json);
  event.decision = state->nextReply++;
  // The reference keeps the reply usable after this handler has returned.
  state->replies[event.decision] = webkit_script_message_reply_ref(reply);
  state->Report(std::move(event));
  return TRUE;
}

// The object page scripts reach as window.external while the host has set one: a method call
// goes to the host, and its answer comes back as the promise the call returns (rejected when
// the object has no such member or the call failed). Without an external object the page has
// no window.external.
const char *const kExternalScript =
    "(function(){var "
    "h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.aurExternal;"
    "if(!h)return;var p=new Proxy({},{get:function(t,n){if(typeof n!=='string'||n==='then')return undefined;"
    "return function(){return h.postMessage({name:n,args:Array.prototype.slice.call(arguments).map("
    "function(a){return typeof a==='number'||typeof a==='boolean'||typeof a==='string'?a:"
    "a===undefined||a===null?null:String(a);})});};}});"
    "Object.defineProperty(window,'__aurSetExternal',{value:function(on){"
    "try{if(on)Object.defineProperty(window,'external',{value:p,configurable:true,writable:false});"
    "else Object.defineProperty(window,'external',{value:undefined,configurable:true,writable:false});"
    "}catch(e){}},configurable:false});window.__aurSetExternal(%s);})();";

// The engine's overwrite mode (its "OverWrite" command, bound to the Insert key) keeps no
// state a page or the host can read: the page follows it here, toggled by the same key (when
// no page script took the key) and by the host's command. Each document starts with it off.
const char *const kOverwriteScript =
    "(function(){var on=false;"
    "Object.defineProperty(window,'__aurOverwrite',{get:function(){return on;},"
    "set:function(v){on=!!v;},configurable:true});"
    "window.addEventListener('keydown',function(e){if(e.key==='Insert'&&!e.defaultPrevented&&!e.shiftKey&&"
    "!e.ctrlKey&&!e.altKey&&!e.metaKey)on=!on;});})();";

// The script goes into the top frame only, so embedded frames do not get it, and it runs before
// the page's own scripts.
void AddUserScript(WebKitUserContentManager *content, const std::string &source)
{
  WebKitUserScript *script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The scripts every document starts with; the external object's follows whether the host has
// one, so they are made anew when that changes.
void AddUserScripts(CEngineViewState *state)
{
  // Both scripts are removed and added together; otherwise each change of the external object
  // would leave another copy behind.
  webkit_user_content_manager_remove_all_scripts(state->content);
  std::string external = kExternalScript;
  // Fills in the argument of the closing call, so the script ends with __aurSetExternal(true) or
  // __aurSetExternal(false) and a new document starts in the right state.
  external.replace(external.find("%s"), 2, state->externalEnabled ? "true" : "false");
  AddUserScript(state->content, external);
  AddUserScript(state->content, kOverwriteScript);
}

// Builds the view on the GTK thread. The message handler and the start scripts are in place before
// the view exists, so that the first document already has them.
void CreateOnGtk(CEngineViewState *state, int width, int height)
{
  CEngine &engine = CEngine::Instance();
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  // Connected before the handler is registered, so that no early message is lost.
  g_signal_connect(content, "script-message-with-reply-received::aurExternal", G_CALLBACK(OnExternalMessage),
                   state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "aurExternal", nullptr);
  state->content = content;
  AddUserScripts(state);
  state->view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.Context(), "settings",
                                   engine.Settings(), "user-content-manager", content, nullptr));
  // The view holds its own reference by now, so state->content stays valid as long as the view
  // does.
  g_object_unref(content);
  // The window is not shown on the screen; its damage events tell when a new frame has to be
  // drawn.
  state->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(state->window), width, height);
  gtk_widget_set_size_request(state->window, width, height);
  gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->view));
  g_signal_connect(state->view, "load-changed", G_CALLBACK(OnLoadChanged), state);
  g_signal_connect(state->view, "load-failed", G_CALLBACK(OnLoadFailed), state);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(OnDecidePolicy), state);
  g_signal_connect(state->view, "context-menu", G_CALLBACK(OnContextMenu), state);
  g_signal_connect(state->view, "notify::title", G_CALLBACK(OnTitle), state);
  g_signal_connect(state->window, "damage-event", G_CALLBACK(OnDamage), state);
  gtk_widget_show_all(state->window);
  engine.Views().insert(state);
}

// Events made by hand have to name a device for GTK, so they carry the seat's own pointer or
// keyboard.
GdkDevice *Pointer(GtkWidget *widget)
{
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
}

GdkDevice *Keyboard(GtkWidget *widget)
{
  return gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
}

guint32 EventTime()
{
  // Microseconds become milliseconds; the cast keeps 32 bits, so the value wraps after about 49.7
  // days.
  return static_cast<guint32>(g_get_monotonic_time() / 1000);
}

// Shift and control together give GDK_SHIFT_MASK | GDK_CONTROL_MASK. Bits without a counterpart
// here are dropped.
GdkModifierType Modifiers(unsigned modifiers)
{
  unsigned state = 0;
  if (modifiers & InputEvent::kShift)
    state |= GDK_SHIFT_MASK;
  if (modifiers & InputEvent::kControl)
    state |= GDK_CONTROL_MASK;
  if (modifiers & InputEvent::kAlt)
    state |= GDK_MOD1_MASK;
  if (modifiers & InputEvent::kButton1)
    state |= GDK_BUTTON1_MASK;
  return static_cast<GdkModifierType>(state);
}

void SendFocus(CEngineViewState *state, bool in)
{
  if (!state->window)
    return;
  GdkWindow *top = gtk_widget_get_window(state->window);
  if (!top)
    return;
  // Within the window the view must be the focus widget, or keys sent to the window would not
  // reach it.
  if (in)
    gtk_widget_grab_focus(GTK_WIDGET(state->view));
  GdkDisplay *display = gtk_widget_get_display(state->window);
  // The offscreen window has no X window to focus: X may refuse what GDK asks it.
  gdk_x11_display_error_trap_push(display);
  GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
  // Freeing the event drops a reference to its window, so one is added for it. The input events
  // below do the same.
  event->focus_change.window = GDK_WINDOW(g_object_ref(top));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = in;
  gdk_event_set_device(event, Keyboard(state->window));
  // GTK's focus handling asks the X side of the window for things an offscreen window lacks;
  // that warning says nothing about the view, which takes the focus all the same.
  const guint quiet = g_log_set_handler(
      "GLib-GObject", G_LOG_LEVEL_WARNING, [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {},
      nullptr);
  gtk_main_do_event(event);
  // Taken off again straight away, so warnings from elsewhere are still shown.
  g_log_remove_handler("GLib-GObject", quiet);
  gdk_event_free(event);
  gdk_x11_display_error_trap_pop_ignored(display);
}

// Builds the GDK event that the display would have delivered and feeds it to GTK directly. Without
// a realised window there is nothing to send it to, and the input is dropped.
void SendInputOnGtk(CEngineViewState *state, const InputEvent &input)
{
  if (!state->view)
    return;
  GtkWidget *widget = GTK_WIDGET(state->view);
  GdkWindow *target = gtk_widget_get_window(widget);
  if (!target)
    return;
  GdkEvent *event = nullptr;
  switch (input.kind) {
  case InputEvent::kButtonPress:
  case InputEvent::kButtonDoublePress:
  case InputEvent::kButtonRelease: {
    // A double press sends a plain press followed by GDK_2BUTTON_PRESS, the order in which GTK
    // reports a real double click; a press or release takes one round.
    for (int round = 0; round < (input.kind == InputEvent::kButtonDoublePress ? 2 : 1); ++round) {
      const GdkEventType type = input.kind == InputEvent::kButtonRelease ? GDK_BUTTON_RELEASE
                                : round == 0                             ? GDK_BUTTON_PRESS
                                                                         : GDK_2BUTTON_PRESS;
      event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(target));
      event->button.send_event = TRUE;
      event->button.time = EventTime();
      // The offscreen window has no place on the screen, so the root position is given as the same
      // point.
      event->button.x = event->button.x_root = input.x;
      event->button.y = event->button.y_root = input.y;
      event->button.button = static_cast<guint>(input.button);
      event->button.state = Modifiers(input.modifiers);
      gdk_event_set_device(event, Pointer(widget));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    return;
  }
  case InputEvent::kMotion:
    event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = GDK_WINDOW(g_object_ref(target));
    event->motion.send_event = TRUE;
    event->motion.time = EventTime();
    event->motion.x = event->motion.x_root = input.x;
    event->motion.y = event->motion.y_root = input.y;
    event->motion.state = Modifiers(input.modifiers);
    gdk_event_set_device(event, Pointer(widget));
    break;
  case InputEvent::kScroll:
    event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(target));
    event->scroll.send_event = TRUE;
    event->scroll.time = EventTime();
    event->scroll.x = event->scroll.x_root = input.x;
    event->scroll.y = event->scroll.y_root = input.y;
    // The sign of the step count gives the direction: 1 scrolls up, -1 scrolls down.
    event->scroll.direction = input.scrollSteps > 0 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    event->scroll.state = Modifiers(input.modifiers);
    gdk_event_set_device(event, Pointer(widget));
    break;
  case InputEvent::kKeyPress:
  case InputEvent::kKeyRelease: {
    // Keys go to the top window, not to the view's, and GTK hands them on to the widget with the
    // focus.
    GdkWindow *top = gtk_widget_get_window(state->window);
    if (!top)
      return;
    event = gdk_event_new(input.kind == InputEvent::kKeyPress ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(top));
    event->key.send_event = TRUE;
    event->key.time = EventTime();
    event->key.state = Modifiers(input.modifiers);
    event->key.keyval = input.keyval;
    GdkKeymapKey *keys = nullptr;
    gint count = 0;
    // Looks for a physical key that yields this keyval and uses the first entry; without one the
    // event keeps keycode 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gtk_widget_get_display(widget)),
                                          input.keyval, &keys, &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    if (input.character && input.kind == InputEvent::kKeyPress) {
      char utf8[8] = {};
      // The conversion writes no terminator and returns the number of bytes: U+00E9 gives 2. The
      // event owns the copied string and frees it with itself.
      const int length = g_unichar_to_utf8(input.character, utf8);
      event->key.string = g_strndup(utf8, static_cast<gsize>(length));
      event->key.length = length;
    } else {
      event->key.string = g_strdup("");
      event->key.length = 0;
    }
    gdk_event_set_device(event, Keyboard(widget));
    break;
  }
  }
  if (event) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

} // namespace

// --- CHtmlEngineView

bool CHtmlEngineView::EngineAvailable()
{
  // Asking starts the engine if it has not been started, so the first call can block for as long
  // as Start waits.
  return CEngine::Instance().Start();
}

void CHtmlEngineView::ShutdownEngine()
{
  CEngine::Instance().Shutdown();
}

std::unique_ptr<CHtmlEngineView> CHtmlEngineView::Create(HWND owner, UINT message, int width, int height)
{
  CEngine &engine = CEngine::Instance();
  if (!engine.Start())
    return nullptr;
  auto state = std::make_shared<CEngineViewState>();
  // Has to be set before the GTK thread sees the state, since a print job copies it there.
  state->self = state;
  state->owner = owner;
  state->message = message;
  width = std::max(1, width);
  height = std::max(1, height);
  // The owner's thread waits up to 10 seconds for the view to be built, so that the calls that
  // follow find it.
  const std::optional<bool> made = engine.Ask<bool>(
      [state, width, height](std::function<void(bool)> reply) {
        CreateOnGtk(state.get(), width, height);
        reply(true);
      },
      10000);
  if (!made)
    return nullptr;
  return std::unique_ptr<CHtmlEngineView>(new CHtmlEngineView(std::move(state)));
}

CHtmlEngineView::CHtmlEngineView(std::shared_ptr<CEngineViewState> state) : m_state(std::move(state)) {}

CHtmlEngineView::~CHtmlEngineView()
{
  {
    // Comes first, so that events reported before the GTK thread gets to the teardown no longer
    // reach a window that may be gone.
    std::lock_guard lock(m_state->mutex);
    m_state->owner = nullptr;
  }
  // The state lives until the GTK thread has let go of it.
  CEngine::Instance().Invoke([state = m_state] {
    // The captured pointer keeps the state alive up to here. The release queued below has a lower
    // priority than the idle renders, so a waiting RenderNow runs first and finds the state marked
    // as destroyed.
    CEngine::DestroyView(state.get());
    CEngine::Instance().Views().erase(state.get());
    // Idle renders may still name the state: keep it until they have run.
    g_idle_add_full(
        G_PRIORITY_LOW, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
        new std::shared_ptr<CEngineViewState>(state),
        [](gpointer data) { delete static_cast<std::shared_ptr<CEngineViewState> *>(data); });
  });
}

namespace {

// Runs the function on the GTK thread if the view still exists when its turn comes, which has to
// be tested there and not when queuing. Calls run in the order they were made; without a running
// engine they are dropped silently.
template <class F> void OnView(const std::shared_ptr<CEngineViewState> &state, F function)
{
  CEngine::Instance().Invoke([state, function] {
    if (!state->destroyed && state->view)
      function(state.get());
  });
}

} // namespace

void CHtmlEngineView::LoadUri(const std::string &uri, bool initial)
{
  OnView(m_state, [uri, initial](CEngineViewState *state) {
    // An initial load is the host's own and passes without a question; other loads come back to
    // the owner as kBeforeNavigate.
    if (initial)
      ++state->ownLoads;
    webkit_web_view_load_uri(state->view, uri.c_str());
  });
}

void CHtmlEngineView::LoadHtml(const std::string &html, const std::string &baseUri)
{
  OnView(m_state, [html, baseUri](CEngineViewState *state) {
    // Counted before the load starts, so the count is in place when the policy question comes. An
    // empty base address is passed as null.
    ++state->ownLoads;
    webkit_web_view_load_html(state->view, html.c_str(), baseUri.empty() ? nullptr : baseUri.c_str());
  });
}

void CHtmlEngineView::Reload()
{
  OnView(m_state, [](CEngineViewState *state) {
    ++state->ownLoads;
    webkit_web_view_reload(state->view);
  });
}

void CHtmlEngineView::StopLoading()
{
  // Stopping ends a load with a cancellation, which OnLoadFailed does not report as an error.
  OnView(m_state, [](CEngineViewState *state) { webkit_web_view_stop_loading(state->view); });
}

void CHtmlEngineView::GoBack()
{
  // Not counted in ownLoads, so a step through the history is put to the owner like a followed
  // link.
  OnView(m_state, [](CEngineViewState *state) { webkit_web_view_go_back(state->view); });
}

void CHtmlEngineView::GoForward()
{
  OnView(m_state, [](CEngineViewState *state) { webkit_web_view_go_forward(state->view); });
}

bool CHtmlEngineView::CanGoBack() const
{
  // Reads the copy made by UpdateHistory, without waiting for the GTK thread; a change still under
  // way there is not seen yet.
  std::lock_guard lock(m_state->mutex);
  return m_state->sharedCanBack;
}

bool CHtmlEngineView::CanGoForward() const
{
  std::lock_guard lock(m_state->mutex);
  return m_state->sharedCanForward;
}

void CHtmlEngineView::Decide(uint64_t decision, bool allow)
{
  CEngine::Instance().Invoke([state = m_state, decision, allow] {
    // A number that is unknown, already answered or cleared by DestroyView is ignored, so a late
    // answer does no harm.
    auto found = state->decisions.find(decision);
    if (found == state->decisions.end())
      return;
    if (allow)
      webkit_policy_decision_use(found->second);
    else
      webkit_policy_decision_ignore(found->second);
    g_object_unref(found->second);
    state->decisions.erase(found);
  });
}

std::string CHtmlEngineView::Uri() const
{
  // Returns a copy, since the text may be replaced as soon as the lock is released.
  std::lock_guard lock(m_state->mutex);
  return m_state->uri;
}

std::string CHtmlEngineView::Title() const
{
  std::lock_guard lock(m_state->mutex);
  return m_state->title;
}

namespace {

// Carries the callback through WebKit's untyped user data; ScriptDone takes ownership and deletes
// it.
struct ScriptReply
{
  std::function<void(std::optional<std::string>)> reply;
};

// Turns a script's result into text: 1+1 gives "2", an object gives its JSON such as {"a":1}, and
// undefined or null gives an empty string. Nullopt stands for a script that failed.
void ScriptDone(GObject *source, GAsyncResult *result, gpointer data)
{
  std::unique_ptr<ScriptReply> reply(static_cast<ScriptReply *>(data));
  GError *error = nullptr;
  JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    if (error)
      g_error_free(error);
    reply->reply(std::nullopt);
    return;
  }
  std::string text;
  if (jsc_value_is_string(value) || jsc_value_is_number(value) || jsc_value_is_boolean(value)) {
    char *s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  } else if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    char *s = jsc_value_to_json(value, 0);
    text = s ? s : "";
    g_free(s);
  }
  g_object_unref(value);
  reply->reply(std::move(text));
}

} // namespace

std::optional<std::string> CHtmlEngineView::RunScript(const std::string &script, int waitMs)
{
  // Nothing is asked while an earlier script has not answered; otherwise the caller would wait the
  // full time again for each question to a hanging page.
  if (m_state->scriptsOutstanding.load() > 0)
    return std::nullopt;
  // Lowered when WebKit answers, not when the wait ends. After a timeout, further questions are
  // therefore refused until the slow script has returned.
  ++m_state->scriptsOutstanding;
  const auto answer = CEngine::Instance().Ask<std::optional<std::string>>(
      [state = m_state, script](std::function<void(std::optional<std::string>)> reply) {
        if (state->destroyed || !state->view) {
          --state->scriptsOutstanding;
          reply(std::nullopt);
          return;
        }
        webkit_web_view_evaluate_javascript(
            state->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            ScriptDone, new ScriptReply{[state, reply = std::move(reply)](std::optional<std::string> value) {
              --state->scriptsOutstanding;
              reply(std::move(value));
            }});
      },
      waitMs);
  // The outer optional is empty when the time ran out and the inner one when the script failed;
  // the caller sees nullopt for both.
  return answer ? *answer : std::nullopt;
}

void CHtmlEngineView::PostScript(const std::string &script)
{
  // For scripts whose result is not needed: nothing waits, failures go unnoticed and
  // scriptsOutstanding is not raised.
  OnView(m_state, [script](CEngineViewState *state) {
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void CHtmlEngineView::ExecuteEditingCommand(const std::string &command)
{
  OnView(m_state, [command](CEngineViewState *state) {
    webkit_web_view_execute_editing_command(state->view, command.c_str());
  });
}

std::optional<bool> CHtmlEngineView::CanExecuteEditingCommand(const std::string &command, int waitMs)
{
  struct Reply
  {
    std::function<void(bool)> reply;
  };
  // Uses the same gate as RunScript but does not count itself. Nullopt means that no answer was
  // had, false that the command is not available now.
  if (m_state->scriptsOutstanding.load() > 0)
    return std::nullopt;
  return CEngine::Instance().Ask<bool>(
      [state = m_state, command](std::function<void(bool)> reply) {
        if (state->destroyed || !state->view) {
          reply(false);
          return;
        }
        webkit_web_view_can_execute_editing_command(
            state->view, command.c_str(), nullptr,
            [](GObject *source, GAsyncResult *result, gpointer data) {
              std::unique_ptr<Reply> r(static_cast<Reply *>(data));
              GError *error = nullptr;
              const gboolean can =
                  webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(source), result, &error);
              if (error)
                g_error_free(error);
              r->reply(can != FALSE);
            },
            new Reply{std::move(reply)});
      },
      waitMs);
}

void CHtmlEngineView::Resize(int width, int height)
{
  width = std::max(1, width);
  height = std::max(1, height);
  OnView(m_state, [width, height](CEngineViewState *state) {
    // The size request is the window's minimum, so it is changed first; otherwise the window could
    // not become smaller than before.
    gtk_widget_set_size_request(state->window, width, height);
    gtk_window_resize(GTK_WINDOW(state->window), width, height);
    // Asked for explicitly, so a frame of the new size does not depend on a damage event.
    QueueRender(state);
  });
}

void CHtmlEngineView::SendInput(const InputEvent &event)
{
  OnView(m_state, [event](CEngineViewState *state) { SendInputOnGtk(state, event); });
}

void CHtmlEngineView::SetFocused(bool focused)
{
  OnView(m_state, [focused](CEngineViewState *state) { SendFocus(state, focused); });
}

namespace {

// Belongs to one print operation and is deleted in OnPrintFinished. The weak pointer lets printing
// go on after the view has closed.
struct PrintingJob
{
  std::weak_ptr<CEngineViewState> state;
  PrintJob job;
  std::string error;
};

void OnPrintFailed(WebKitPrintOperation *, GError *error, gpointer data)
{
  auto *printing = static_cast<PrintingJob *>(data);
  // Merely notes the error. WebKit emits "finished" after a failure too, and the report and the
  // clean-up happen there.
  printing->error = error && error->message ? error->message : "the page could not be printed";
}

void OnPrintFinished(WebKitPrintOperation *operation, gpointer data)
{
  std::unique_ptr<PrintingJob> printing(static_cast<PrintingJob *>(data));
  // The record is about to be deleted, so the handlers that carry its address go first; the
  // reference from Print is released after them.
  g_signal_handlers_disconnect_matched(operation, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
  g_object_unref(operation);
  const PrintJob &job = printing->job;
  // The PDF is sent on only when it was written and a printer is named. A refusal becomes the
  // error text of the kPrinted event.
  if (printing->error.empty() && !job.printer.empty()) {
    std::string error;
    if (!aur::platform::gdi::SubmitPdfToPrinter(aur::platform::Utf8ToUtf16(job.printer), job.file, job.title,
                                                job.copies, error))
      printing->error = "The printer " + job.printer + " did not take the job: " + error;
  }
  // With a printer the file was just a step on the way and is removed even after a failure;
  // without one it is the result and stays.
  if (!job.printer.empty())
    std::remove(job.file.c_str());
  if (auto state = printing->state.lock()) {
    EngineEvent event;
    event.kind = EngineEvent::kPrinted;
    event.text = printing->error;
    state->Report(std::move(event));
  }
}

} // namespace

// Starts the printing without a dialog and returns; the outcome arrives later as a kPrinted event
// whose text is empty on success.
void CHtmlEngineView::Print(const PrintJob &job)
{
  OnView(m_state, [job](CEngineViewState *state) {
    WebKitPrintOperation *operation = webkit_print_operation_new(state->view);
    GtkPrintSettings *settings = gtk_print_settings_new();
    // The engine writes the PDF itself (through its toolkit's file printer); a CUPS destination
    // then gets that file, so that the copies and the queue are the print server's.
    gtk_print_settings_set_printer(settings, "Print to File");
    gchar *uri = g_filename_to_uri(job.file.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri ? uri : "");
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // Three copies for a named printer give a PDF with one copy, and the 3 is passed on in
    // OnPrintFinished; otherwise they would be multiplied. Printing to a file asks GTK for them,
    // at least one.
    gtk_print_settings_set_n_copies(settings, job.printer.empty() ? std::max(1, job.copies) : 1);
    if (job.fromPage > 0) {
      // Pages count from 1 in the job and from 0 in GTK: 2 to 4 becomes 1 to 3. An end before the
      // start means a single page, so from 5 to 0 becomes 4 to 4.
      GtkPageRange range{job.fromPage - 1, std::max(job.fromPage, job.toPage) - 1};
      gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
      gtk_print_settings_set_page_ranges(settings, &range, 1);
    }
    GtkPageSetup *setup = gtk_page_setup_new();
    GtkPaperSize *paper =
        gtk_paper_size_new_custom("aur-page", "Page", job.widthMm, job.heightMm, GTK_UNIT_MM);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(setup, job.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                        : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_left_margin(setup, job.leftMm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, job.rightMm, GTK_UNIT_MM);
    gtk_page_setup_set_top_margin(setup, job.topMm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, job.bottomMm, GTK_UNIT_MM);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(settings);
    g_object_unref(setup);
    auto *printing = new PrintingJob{state->self, job, {}};
    g_signal_connect(operation, "failed", G_CALLBACK(OnPrintFailed), printing);
    g_signal_connect(operation, "finished", G_CALLBACK(OnPrintFinished), printing);
    webkit_print_operation_print(operation);
  });
}

void CHtmlEngineView::SetExternalEnabled(bool enabled)
{
  OnView(m_state, [enabled](CEngineViewState *state) {
    if (state->externalEnabled == enabled)
      return;
    state->externalEnabled = enabled;
    // The start scripts serve documents loaded from now on; the script below changes the one
    // already open, and does nothing where the function is missing.
    AddUserScripts(state);
    const std::string script =
        std::string("window.__aurSetExternal&&window.__aurSetExternal(") + (enabled ? "true" : "false") + ")";
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void CHtmlEngineView::ReplyExternal(uint64_t call, bool succeeded, const std::string &answer)
{
  CEngine::Instance().Invoke([state = m_state, call, succeeded, answer] {
    // A call that has been answered, or was rejected when the view was destroyed, is no longer in
    // the map and is skipped.
    auto found = state->replies.find(call);
    if (found == state->replies.end())
      return;
    WebKitScriptMessageReply *reply = found->second;
    // The entry goes first, but its reference is still held through reply and released at the end.
    state->replies.erase(found);
    if (succeeded) {
      // The reply is copied into the page's context; a context of the GTK thread's own makes
      // the value from the JSON.
      static JSCContext *own = jsc_context_new();
      JSCValue *value =
          answer == "undefined" ? jsc_value_new_undefined(own) : jsc_value_new_from_json(own, answer.c_str());
      if (value) {
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, "The host's answer could not be read.");
      }
    } else {
      // For a failed call the answer is the error's message, with which the page's promise is
      // rejected.
      webkit_script_message_reply_return_error_message(reply, answer.c_str());
    }
    webkit_script_message_reply_unref(reply);
  });
}

std::deque<EngineEvent> CHtmlEngineView::TakeEvents()
{
  std::lock_guard lock(m_state->mutex);
  // Cleared under the same lock that empties the queue: an event reported later posts a new
  // message, so none is left without one. The owner must call this for each message, or no other
  // follows.
  m_state->notifyPending = false;
  std::deque<EngineEvent> events;
  events.swap(m_state->events);
  return events;
}

bool CHtmlEngineView::CopyFrame(uint64_t serial, Frame &out) const
{
  std::lock_guard lock(m_state->mutex);
  // Serial is the picture the caller holds, 0 for none. False leaves out untouched. A caller with
  // 4 gets 7 directly when 5 and 6 were painted in between.
  if (m_state->frame.serial == 0 || m_state->frame.serial == serial)
    return false;
  out = m_state->frame;
  return true;
}

std::string JsStringLiteral(const std::string &text)
{
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  // U+2028 and U+2029 are line ends inside a literal of older script engines.
  for (const char *separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    size_t at = 0;
    // Both separators take 3 bytes in UTF-8 and differ in the last one. The escape is 6 characters
    // long, and the search goes on behind it.
    while ((at = out.find(separator, at)) != std::string::npos) {
      out.replace(at, 3, separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
      at += 6;
    }
  }
  return out + "\"";
}

// Translates a virtual key into GDK's key value; 0 means that there is none. Letters follow shift,
// so 'A' gives 'a' without it, while digits keep their value with shift as well.
unsigned KeyvalFromVirtualKey(unsigned vk, bool shift)
{
  if (vk >= 'A' && vk <= 'Z')
    return shift ? vk : vk - 'A' + 'a';
  if (vk >= '0' && vk <= '9')
    return vk;
  if (vk >= VK_F1 && vk <= VK_F12)
    return GDK_KEY_F1 + (vk - VK_F1);
  switch (vk) {
  case VK_BACK:
    return GDK_KEY_BackSpace;
  case VK_TAB:
    // GDK has a key value of its own for shift and Tab, which moves the focus backwards.
    return shift ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab;
  case VK_RETURN:
    return GDK_KEY_Return;
  case VK_ESCAPE:
    return GDK_KEY_Escape;
  case VK_SPACE:
    return GDK_KEY_space;
  case VK_PRIOR:
    return GDK_KEY_Page_Up;
  case VK_NEXT:
    return GDK_KEY_Page_Down;
  case VK_END:
    return GDK_KEY_End;
  case VK_HOME:
    return GDK_KEY_Home;
  case VK_LEFT:
    return GDK_KEY_Left;
  case VK_UP:
    return GDK_KEY_Up;
  case VK_RIGHT:
    return GDK_KEY_Right;
  case VK_DOWN:
    return GDK_KEY_Down;
  case VK_INSERT:
    return GDK_KEY_Insert;
  case VK_DELETE:
    return GDK_KEY_Delete;
  default:
    return 0;
  }
}

} // namespace aur::html
