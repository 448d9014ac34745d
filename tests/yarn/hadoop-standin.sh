#!/bin/sh
# What the commands of docs/checks.md need of the `hadoop` command, for the mini cluster, which
# has none: `hadoop classpath` and `hadoop jar JAR [CLASS] [ARGUMENT]...` (the jar's Main-Class
# when its manifest names one, as Hadoop's RunJar does). check_yarn.sh puts it on PATH as
# `hadoop`, for the commands run in the cluster's namespace. Hadoop's jars are
# COFFERLINK_HADOOP_CLASSPATH, the client's configuration HADOOP_CONF_DIR, the JVM JAVA_HOME's,
# its options HADOOP_CLIENT_OPTS (split on blanks, as the real command does).
set -eu
classpath=$HADOOP_CONF_DIR:$COFFERLINK_HADOOP_CLASSPATH
case ${1:-} in
    classpath)
        printf '%s\n' "$classpath"
        ;;
    jar)
        [ $# -ge 2 ] || {
            echo "usage: hadoop jar JAR [CLASS] [ARGUMENT]..." >&2
            exit 1
        }
        jar=$2
        shift 2
        main=$(unzip -p "$jar" META-INF/MANIFEST.MF | tr -d '\r' | sed -n 's/^Main-Class: *//p')
        if [ -z "$main" ]; then
            main=$1
            shift
        fi
        # shellcheck disable=SC2086 # the options are split as hadoop's own scripts split them
        exec "$JAVA_HOME/bin/java" ${HADOOP_CLIENT_OPTS:-} -cp "$classpath:$jar" "$main" "$@"
        ;;
    *)
        echo "hadoop (the check's stand-in): only \"classpath\" and \"jar\" are known" >&2
        exit 1
        ;;
esac
