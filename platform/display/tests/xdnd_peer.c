/* Another client of the display that speaks XDND, for the drag and drop tests. It writes what
 * happened to stdout, one line an event, and exits when its part is over (10 s at most).
 *
 *   xdnd_peer source <window> <x> <y> <uri-list> <text> [vanish|garbage]
 *     drags the two to the window (its types: text/uri-list, text/plain;charset=utf-8,
 *     UTF8_STRING, so they come in an XdndTypeList), at a root point; "vanish" goes away after
 *     the first position, "garbage" sends messages out of order and of wrong versions first.
 *   xdnd_peer target <x> <y> <w> <h> [silent|vanish]
 *     an XdndAware window that accepts copies and reads text/uri-list or UTF8_STRING when
 *     dropped on; "silent" never answers, "vanish" goes away when dropped on. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *d;
static Window me;
static Atom aware, enter, position, status, leave, drop, finished, selection, typeList, copy, uriList, textUtf8,
    utf8;

static void Send(Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

static double Now(void)
{
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* The next event, or 0 when none came before the deadline. */
static int Next(XEvent *e, double deadline)
{
  while (!XPending(d)) {
    const double left = deadline - Now();
    if (left <= 0)
      return 0;
    struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, (int)(left * 1000) + 1);
  }
  XNextEvent(d, e);
  return 1;
}

static const char *Name(Atom a)
{
  static char buffer[128];
  char *name = a ? XGetAtomName(d, a) : NULL;
  snprintf(buffer, sizeof buffer, "%s", name ? name : "None");
  if (name)
    XFree(name);
  return buffer;
}

static int Source(Window target, int x, int y, const char *uris, const char *text, const char *mode)
{
  Atom types[3] = {uriList, textUtf8, utf8};
  XChangeProperty(d, me, typeList, XA_ATOM, 32, PropModeReplace, (unsigned char *)types, 3);
  XSetSelectionOwner(d, selection, me, CurrentTime);
  if (mode && !strcmp(mode, "garbage")) {
    Send(target, position, me, 0, (x << 16) | y, CurrentTime, copy); /* no enter */
    Send(target, drop, me, 0, CurrentTime, 0, 0);                   /* no enter */
    Send(target, enter, me, 1L << 24, uriList, 0, 0);               /* version 1 */
    Send(target, enter, 0, 5L << 24, uriList, 0, 0);                /* no source */
    Send(target, status, me, 1, 0, 0, copy);                        /* not its to receive */
  }
  /* The types come from the property, as they must with more than three. */
  Send(target, enter, me, (5L << 24) | 1, 0, 0, 0);
  Send(target, position, me, 0, (x << 16) | y, CurrentTime, copy);
  const double deadline = Now() + 10;
  int dropped = 0;
  XEvent e;
  while (Next(&e, deadline)) {
    if (e.type == ClientMessage && e.xclient.message_type == status) {
      printf("status %ld %s\n", e.xclient.data.l[1] & 1, Name(e.xclient.data.l[4]));
      fflush(stdout);
      if (mode && !strcmp(mode, "vanish"))
        return 0; /* the connection closes: the window is gone */
      if (!dropped) {
        dropped = 1;
        Send(target, drop, me, 0, CurrentTime, 0, 0);
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
      /* The answer to the out-of-order drop comes before our own drop. */
      printf("%s %ld %s\n", dropped ? "finished" : "early-finished", e.xclient.data.l[1] & 1,
             Name(e.xclient.data.l[2]));
      if (dropped)
        return 0;
    } else if (e.type == SelectionRequest) {
      XSelectionRequestEvent *r = &e.xselectionrequest;
      XSelectionEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.type = SelectionNotify;
      reply.requestor = r->requestor;
      reply.selection = r->selection;
      reply.target = r->target;
      reply.time = r->time;
      const char *data = r->target == uriList ? uris : (r->target == utf8 || r->target == textUtf8) ? text : NULL;
      if (data) {
        XChangeProperty(d, r->requestor, r->property, r->target, 8, PropModeReplace, (unsigned char *)data,
                        (int)strlen(data));
        reply.property = r->property;
        printf("served %s\n", Name(r->target));
      }
      XSendEvent(d, r->requestor, False, NoEventMask, (XEvent *)&reply);
      XFlush(d);
    }
  }
  printf("timeout\n");
  return 1;
}

static int Target(int x, int y, int w, int h, const char *mode)
{
  const int silent = mode && !strcmp(mode, "silent");
  const int vanish = mode && !strcmp(mode, "vanish");
  XSetWindowAttributes a;
  memset(&a, 0, sizeof a);
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, DefaultScreen(d));
  XDestroyWindow(d, me);
  me = XCreateWindow(d, DefaultRootWindow(d), x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent, InputOutput,
                     CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XStoreName(d, me, "xdnd-peer");
  const long version = 5;
  XChangeProperty(d, me, aware, XA_ATOM, 32, PropModeReplace, (unsigned char *)&version, 1);
  XMapRaised(d, me);
  XSync(d, False);
  const double deadline = Now() + 10;
  Window source = 0;
  XEvent e;
  while (Next(&e, deadline)) {
    if (e.type != ClientMessage)
      continue;
    const Atom type = e.xclient.message_type;
    if (type == enter) {
      source = (Window)e.xclient.data.l[0];
      printf("enter v%ld %s", e.xclient.data.l[1] >> 24, (e.xclient.data.l[1] & 1) ? "list" : "three");
      if (e.xclient.data.l[1] & 1) {
        Atom got;
        int format;
        unsigned long count, after;
        unsigned char *data = NULL;
        if (XGetWindowProperty(d, source, typeList, 0, 64, False, XA_ATOM, &got, &format, &count, &after, &data) ==
                Success &&
            data) {
          for (unsigned long i = 0; i < count; ++i)
            printf(" %s", Name(((Atom *)data)[i]));
          XFree(data);
        }
      } else {
        for (int i = 2; i < 5; ++i)
          if (e.xclient.data.l[i])
            printf(" %s", Name(e.xclient.data.l[i]));
      }
      printf("\n");
    } else if (type == position) {
      printf("position %ld %ld %s\n", (e.xclient.data.l[2] >> 16) & 0xFFFF, e.xclient.data.l[2] & 0xFFFF,
             Name(e.xclient.data.l[4]));
      if (!silent)
        Send(source, status, me, 1 | 2, 0, 0, copy);
    } else if (type == leave) {
      printf("leave\n");
      return 0;
    } else if (type == drop) {
      printf("drop\n");
      fflush(stdout);
      if (vanish || silent)
        return 0;
      int read = 0;
      for (int t = 0; t < 2 && !read; ++t) {
        const Atom want = t == 0 ? uriList : utf8;
        XConvertSelection(d, selection, want, want, me, (Time)e.xclient.data.l[2]);
        XEvent n;
        while (Next(&n, Now() + 3))
          if (n.type == SelectionNotify)
            break;
        if (n.type != SelectionNotify || n.xselection.property == None)
          continue;
        Atom got;
        int format;
        unsigned long count, after;
        unsigned char *data = NULL;
        if (XGetWindowProperty(d, me, want, 0, 1 << 20, True, AnyPropertyType, &got, &format, &count, &after,
                               &data) == Success &&
            data) {
          printf("data %s %s\n", Name(want), data);
          XFree(data);
          read = 1;
        }
      }
      Send(source, finished, me, read, read ? copy : 0, 0, 0);
      return 0;
    }
    fflush(stdout);
  }
  printf("timeout\n");
  return 1;
}

int main(int argc, char **argv)
{
  setvbuf(stdout, NULL, _IOLBF, 0);
  d = XOpenDisplay(NULL);
  if (!d || argc < 2)
    return 2;
  const char *names[] = {"XdndAware",      "XdndEnter",     "XdndPosition",  "XdndStatus",
                         "XdndLeave",      "XdndDrop",      "XdndFinished",  "XdndSelection",
                         "XdndTypeList",   "XdndActionCopy", "text/uri-list", "text/plain;charset=utf-8",
                         "UTF8_STRING"};
  Atom *fields[] = {&aware, &enter,     &position, &status, &leave,   &drop,   &finished,
                    &selection, &typeList, &copy, &uriList, &textUtf8, &utf8};
  for (int i = 0; i < 13; ++i)
    *fields[i] = XInternAtom(d, names[i], False);
  me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  if (!strcmp(argv[1], "source") && argc >= 7)
    return Source((Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), argv[5], argv[6],
                  argc > 7 ? argv[7] : NULL);
  if (!strcmp(argv[1], "target") && argc >= 6)
    return Target(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argc > 6 ? argv[6] : NULL);
  return 2;
}
