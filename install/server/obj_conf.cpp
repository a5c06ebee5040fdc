/*
 * obj_conf.cpp — writes an instance's obj.conf: the initialisation
 * directives, the default object, the CGI object, the servlet objects
 * when the Java component is present, and the internal object.
 *
 * Each standard directive has a default text. A record field either
 * replaces a directive's parameters (written through "%s" behind the
 * directive's own function name) or is a piece of text written exactly as
 * given, with no format interpretation and no line end added, at a fixed
 * place. The document-root line written here is the one addConfig reads
 * back when a component is later added to the instance.
 */
#include "install/server/obj_conf.h"

#include "install/backup/backup_tree.h"
#include "install/server/internal/config_lines.h"
#include "install/server/internal/instance_files.h"
#include "install/server/internal/server_messages.h"
#include "install/util/install_helpers.h"

#include <cstring>
#include <string>

using ost_server::text;

namespace {

// Both ways of having Java count, so an instance added to a root where the component is already
// installed gets the servlet lines even when Java is not selected in this run. The three writers
// below all ask this function, which keeps the module loading, the name translation and the
// servlet objects present or absent together.
bool java_present(const server_config_s *cf)
{
    return cf->selected[COMPONENT_JAVA] || cf->installed[COMPONENT_JAVA];
}

void write_init(ost_server::InstanceFile &out, const server_config_s *cf,
                const std::string &root, const std::string &instance)
{
    ost_server::write_log_init(out, cf, root, instance);

    // The override holds parameters only, since the function name is already in the format. For
    // example, mime-types=my.types becomes: Init fn="load-types" mime-types=my.types.
    if (cf->obj_load_types)
        out.print("Init fn=\"load-types\" %s\n", cf->obj_load_types);
    else
        out.print("Init fn=load-types mime-types=mime.types\n");

    // The load-modules line comes first because the two Init lines after it call functions it
    // loads. The funcs list also has to name QXServletNameTrans and QXServletService, which the
    // objects written later refer to.
    if (java_present(cf))
        out.print("Init fn=\"load-modules\" shlib=\"%s/bin/https/"
                  "lib/libQXServletPlugin"
                  ".so\" funcs=\"QXServletEarlyInit,QXServletLateInit,QXServletNameTrans,QXServletService\" "
                  "shlib_flags=\"(global|now)\"\n"
                  "Init fn=\"QXServletEarlyInit\" EarlyInit=yes\n"
                  "Init fn=\"QXServletLateInit\"  LateInit=yes\n",
                  root.c_str());

    // Coming last, this text can use functions from the library loaded above. The next output
    // starts with a newline, so text without a line end of its own does not run into the default
    // object.
    if (cf->obj_init_extra)
        out.put(cf->obj_init_extra);
}

void write_default_object(ost_server::InstanceFile &out, const server_config_s *cf, const std::string &root)
{
    const bool java = java_present(cf);
    out.print("\n<Object name=default>\n");

    // The names "servlet" and "ServletByExt" select the objects of those names in
    // write_other_objects, so a rename has to be made in both places. The servlet directory lies
    // below the document root: /srv/docs gives /srv/docs/servlet.
    if (java)
        out.print("NameTrans fn=\"QXServletNameTrans\" name=\"servlet\"\n"
                  "NameTrans fn=\"pfx2dir\" from=\"/servlet\" dir=\"%s/servlet\" name=\"ServletByExt\"\n",
                  text(cf->doc_root));
    // An override replaces from, dir and name together. It has to carry name="ky-internal" itself
    // if the prefix is to stay under that object's access check.
    if (cf->obj_qx_icons)
        out.print("NameTrans fn=\"pfx2dir\" %s\n", cf->obj_qx_icons);
    else
        out.print("NameTrans fn=pfx2dir from=/qx-icons dir=\"%s/qx-icons\" name=\"ky-internal\"\n", root.c_str());
    // Both icon prefixes are served from the one qx-icons directory.
    if (cf->obj_tz_icons)
        out.print("NameTrans fn=\"pfx2dir\" %s\n", cf->obj_tz_icons);
    else
        out.print("NameTrans fn=pfx2dir from=/tz-icons dir=\"%s/qx-icons\" name=\"ky-internal\"\n", root.c_str());
    out.print("NameTrans fn=\"pfx2dir\" from=\"/help\" dir=\"%s/manual/https/ug\" name=\"ky-internal\"\n", root.c_str());
    out.print("NameTrans fn=\"pfx2dir\" from=\"/manual\" dir=\"%s/manual/https\" name=\"ky-internal\"\n", root.c_str());
    if (cf->obj_nametrans_extra)
        out.put(cf->obj_nametrans_extra);
    // Unlike most overrides this one is the complete directive, not just parameters.
    // for_each_instance takes the first line that contains document-root and no address=, then
    // reads the value after root= up to a quote or the line end. A matching line in
    // obj_nametrans_extra comes earlier in the file and is therefore the one read back.
    if (cf->obj_document_root)
        out.put(cf->obj_document_root);
    else
        out.print("NameTrans fn=document-root root=\"%s\"\n", text(cf->doc_root));

    out.print("PathCheck fn=unix-uri-clean\n");
    out.print("PathCheck fn=\"check-acl\" acl=\"default\"\n");
    if (cf->obj_find_pathinfo)
        out.print("PathCheck fn=\"find-pathinfo\" %s\n", cf->obj_find_pathinfo);
    else
        out.print("PathCheck fn=find-pathinfo\n");
    // Only a null field selects the default. An empty string counts as given and writes the
    // directive without index-names.
    if (cf->obj_find_index)
        out.print("PathCheck fn=\"find-index\" %s\n", cf->obj_find_index);
    else
        out.print("PathCheck fn=find-index index-names=\"index.html,home.html\"\n");
    if (cf->obj_pathcheck_extra)
        out.put(cf->obj_pathcheck_extra);

    if (cf->obj_type_by_extension)
        out.print("ObjectType fn=\"type-by-extension\" %s\n", cf->obj_type_by_extension);
    else
        out.print("ObjectType fn=type-by-extension\n");
    if (cf->obj_force_type)
        out.print("ObjectType fn=\"force-type\" %s\n", cf->obj_force_type);
    else
        out.print("ObjectType fn=force-type type=text/plain\n");
    if (cf->obj_objecttype_extra)
        out.put(cf->obj_objecttype_extra);

    // JSP pages need a compiler, so only a JDK makes them servable.
    if (java && cf->jdk_dir && cf->jdk_dir[0])
        out.print("Service type=\"kestal-internal/jsp\" fn=\"QXServletService\"\n");
    if (cf->obj_service_extra)
        out.put(cf->obj_service_extra);
    // The default's method and type conditions disappear with an override, so the override has to
    // state them again if the directive is to stay limited to image maps. The same holds for
    // index-common and send-file below.
    if (cf->obj_imagemap)
        out.print("Service fn=\"imagemap\" %s\n", cf->obj_imagemap);
    else
        out.print("Service method=(GET|HEAD) type=kestal-internal/imagemap fn=imagemap\n");
    if (cf->obj_index_common)
        out.print("Service fn=\"index-common\" %s\n", cf->obj_index_common);
    else
        out.print("Service method=(GET|HEAD) type=kestal-internal/directory fn=index-common\n");
    // The pattern after type= means every type except the kestal-internal ones: text/html is sent
    // as a file, while kestal-internal/directory is left to index-common.
    if (cf->obj_send_file)
        out.print("Service fn=\"send-file\" %s\n", cf->obj_send_file);
    else
        out.print("Service method=(GET|HEAD|POST) type=*~kestal-internal/* fn=send-file\n");

    // One access log directive: the first override given wins.
    if (cf->obj_common_log)
        out.print("AddLog fn=\"common-log\" %s\n", cf->obj_common_log);
    else if (cf->obj_flex_log)
        out.print("AddLog fn=\"flex-log\" %s\n", cf->obj_flex_log);
    else if (cf->obj_addlog_text)
        out.put(cf->obj_addlog_text);
    else
        out.print("AddLog fn=flex-log name=\"access\"%s\n",
                  cf->dns && std::strcmp(cf->dns, "nolog") == 0 ? " iponly=1" : "");
    // This text needs its own final newline, because the closing tag follows directly and would
    // otherwise end up on the same line.
    if (cf->obj_default_extra)
        out.put(cf->obj_default_extra);
    out.print("</Object>\n\n");
}

void write_other_objects(ost_server::InstanceFile &out, const server_config_s *cf)
{
    out.print("<Object name=cgi>\n");
    if (cf->obj_cgi_force_type)
        out.print("ObjectType fn=\"force-type\" %s\n", cf->obj_cgi_force_type);
    else
        out.print("ObjectType fn=force-type type=kestal-internal/cgi\n");
    if (cf->obj_send_cgi)
        out.print("Service fn=\"send-cgi\" %s\n", cf->obj_send_cgi);
    else
        out.print("Service fn=send-cgi\n");
    if (cf->obj_cgi_extra)
        out.put(cf->obj_cgi_extra);
    out.print("</Object>\n\n");

    // ServletByExt works in two steps: it forces the type kestal-internal/servlet on whatever was
    // mapped to it, and its Service line then matches exactly that type.
    if (java_present(cf))
        out.print("<Object name=\"servlet\">\n"
                  "ObjectType fn=force-type type=text/html\n"
                  "Service fn=\"QXServletService\"\n"
                  "</Object>\n\n"
                  "<Object name=\"jsp\">\n"
                  "Service fn=\"QXServletService\"\n"
                  "</Object>\n\n"
                  "<Object name=\"ServletByExt\">\n"
                  "ObjectType fn=force-type type=kestal-internal/servlet\n"
                  "Service type=\"kestal-internal/servlet\" fn=\"QXServletService\"\n"
                  "</Object>\n\n");

    // This object is written whether or not Java is present, because the icon, help and manual
    // translations in the default object refer to it by name.
    out.print("<Object name=\"ky-internal\">\n"
              "PathCheck fn=\"check-acl\" acl=\"ky-internal\"\n"
              "</Object>\n\n");
    // All objects are closed at this point, so the trailer can hold complete objects of its own.
    if (cf->obj_trailer)
        out.put(cf->obj_trailer);
}

} // namespace

extern "C" const char *create_obj(server_config_s *cf, ADM_bkTree *tree)
{
    const std::string root = text(cf->server_root);
    const std::string instance = std::string("https-") + text(cf->server_id);
    const std::string conf = root + "/" + instance + "/config/obj.conf";
    const std::string work = root + "/" + instance + "/conf_bk/obj.conf";
    const std::string filter = conf + ".clfilter";

    if (int err = ost_server::write_cluster_filter(filter, "filterobj"))
        return ost_server::cannot_write(filter, err);

    ost_server::InstanceFile out;
    if (!out.open(conf))
        return ost_server::cannot_write(conf, out.error());
    write_init(out, cf, root, instance);
    write_default_object(out, cf, root);
    write_other_objects(out, cf);
    // The writers above look at no result from print or put, so this is where an error number from
    // writing the file is picked up. The working copy is made only after a successful close, from
    // the finished file.
    if (int err = out.close())
        return ost_server::cannot_write(conf, err);

    if (const char *msg = httpconf_copy(conf.c_str(), work.c_str(), 0644))
        return msg;

    // Both registered paths are relative to the server root, such as https-web1/conf_bk/obj.conf,
    // and the live path ends in a newline. They are non-const strings because the call is given
    // writable character pointers.
    std::string reg_path = instance + "/conf_bk/obj.conf";
    std::string reg_live = instance + "/config/obj.conf\n";
    if (instADM_bk_addFile(tree, nullptr, &reg_path[0], &reg_live[0], nullptr) != 0)
        return ost_server::kNoObjBackup;
    return nullptr;
}
